// Stand-in for the database server's setup program (zj.exe).
//
// It does what the wizard expects of the real setup: with the option /silent
// (any case) it installs without questions; without it, it asks once with a
// Yes/No message box. Installing means:
//   1. stop the two services of an earlier installation, so that their program
//      file can be replaced;
//   2. write the service program carried inside this executable to
//      <Program Files>\Firebird\Firebird_2_1\bin\fbserver.exe;
//   3. create, or reconfigure, the services "FirebirdServerDefaultInstance" and
//      "FirebirdGuardianDefaultInstance" (own process, automatic start, command
//      line: the quoted program path, a blank and the service name);
//   4. start both and wait, at most 10 s, until both report SERVICE_RUNNING;
//   5. create the all-users start-menu folder "Firebird 2.1 (Win32)" with its
//      shortcuts, which the wizard removes afterwards.
//
// Exit codes: 0 installed; 1 the user answered No; 2 program folder, program
// file or registry could not be written; 3 the service control manager or a
// service refused a request; 4 the services did not run within the time limit;
// 5 the start-menu folder or a shortcut could not be made.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

// The service program, embedded by embedded_service.S.
extern "C" const unsigned char fbservice_exe_begin[];
extern "C" const unsigned char fbservice_exe_end[];

namespace {

const char kServerService[] = "FirebirdServerDefaultInstance";
const char kGuardianService[] = "FirebirdGuardianDefaultInstance";
const char kServerDisplay[] = "Firebird Server - DefaultInstance";
const char kGuardianDisplay[] = "Firebird Guardian - DefaultInstance";
const char kStartMenuFolder[] = "Firebird 2.1 (Win32)";
// The shell's link object ({00021401-0000-0000-C000-000000000046}), spelled
// out here so that the link does not pull in the whole GUID library.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const DWORD kStateTimeoutMs = 10000;
const DWORD kPollMs = 100;

// ANSI paths may take two bytes per character: room for MAX_PATH characters.
const size_t kPathBytes = 2 * MAX_PATH + 2;

enum ExitCode {
  kInstalled = 0,
  kDeclined = 1,
  kFileFailure = 2,
  kServiceFailure = 3,
  kServiceTimeout = 4,
  kStartMenuFailure = 5,
};

// Appends the texts to `buffer` (capacity `cap`); false, with the buffer left
// as it was, when the result would not fit.
bool Append(char* buffer, size_t cap, const char* a, const char* b = "",
            const char* c = "") {
  size_t used = strlen(buffer);
  size_t add = strlen(a) + strlen(b) + strlen(c);
  if (used + add + 1 > cap) return false;
  strcat(buffer, a);
  strcat(buffer, b);
  strcat(buffer, c);
  return true;
}

// True when one of the arguments after the program name is "/silent" in any
// mix of upper and lower case.
bool HasSilentOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (lstrcmpiA(argv[i], "/silent") == 0) return true;
  }
  return false;
}

// Creates the folder `path` whose parent exists; true when it exists afterwards.
bool MakeFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return true;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes `size` bytes to `path`, replacing the file; false when the file cannot
// be opened exclusively or not every byte was written.
bool WriteWholeFile(const char* path, const unsigned char* data, DWORD size) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD offset = 0;
  bool ok = true;
  while (ok && offset < size) {
    DWORD written = 0;
    ok = WriteFile(file, data + offset, size - offset, &written, nullptr) && written > 0;
    offset += written;
  }
  return CloseHandle(file) && ok && offset == size;
}

// Writes the file like WriteWholeFile, retrying for up to the state time-out
// while the file is still held by a service process that is just ending.
bool WriteFileRetrying(const char* path, const unsigned char* data, DWORD size) {
  for (DWORD waited = 0;; waited += kPollMs) {
    if (WriteWholeFile(path, data, size)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION) {
      return false;
    }
    if (waited >= kStateTimeoutMs) return false;
    Sleep(kPollMs);
  }
}

// Reads the current state of `service` into `state`; false when it cannot be queried.
bool QueryState(SC_HANDLE service, DWORD* state) {
  SERVICE_STATUS status = {};
  if (!QueryServiceStatus(service, &status)) return false;
  *state = status.dwCurrentState;
  return true;
}

// Asks the service `name`, if it exists, to stop and waits (bounded) until it
// has stopped; true when it does not exist or is stopped.
bool StopServiceAndWait(SC_HANDLE manager, const char* name) {
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (service == nullptr) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  bool stopped = false;
  bool stopSent = false;
  for (DWORD waited = 0; waited <= kStateTimeoutMs; waited += kPollMs) {
    DWORD state = 0;
    if (!QueryState(service, &state)) break;
    if (state == SERVICE_STOPPED) {
      stopped = true;
      break;
    }
    // A service that is still starting may refuse the request; ask again later.
    if (!stopSent && state != SERVICE_STOP_PENDING) {
      SERVICE_STATUS status = {};
      stopSent = ControlService(service, SERVICE_CONTROL_STOP, &status) != 0;
    }
    Sleep(kPollMs);
  }
  CloseServiceHandle(service);
  return stopped;
}

// Creates the service `name`, or reconfigures the existing one, to run
// `command` in its own process at system start; true on success.
bool ConfigureService(SC_HANDLE manager, const char* name, const char* display,
                      const char* command) {
  SC_HANDLE service = CreateServiceA(
      manager, name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
      SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command, nullptr, nullptr,
      nullptr, nullptr, nullptr);
  if (service != nullptr) return CloseServiceHandle(service) != 0;
  if (GetLastError() != ERROR_SERVICE_EXISTS) return false;
  service = OpenServiceA(manager, name, SERVICE_CHANGE_CONFIG);
  if (service == nullptr) return false;
  bool ok = ChangeServiceConfigA(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                 SERVICE_ERROR_NORMAL, command, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, display) != 0;
  CloseServiceHandle(service);
  return ok;
}

// Starts the service `name`; a service that already runs counts as started.
// On a loaded machine a start under Wine has been seen to fail now and then,
// leaving the other service running and the setup ending with 3; a refusal
// other than a missing, disabled or forbidden service is tried again, for up
// to the state time-out.
bool StartServiceByName(SC_HANDLE manager, const char* name) {
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_START);
  if (service == nullptr) return false;
  bool ok = false;
  for (DWORD waited = 0;; waited += kPollMs) {
    ok = StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
    if (ok) break;
    DWORD error = GetLastError();
    if (error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_SERVICE_DISABLED ||
        error == ERROR_ACCESS_DENIED || waited >= kStateTimeoutMs) {
      break;
    }
    Sleep(kPollMs);
  }
  CloseServiceHandle(service);
  return ok;
}

// Waits until both services report SERVICE_RUNNING, at most the state time-out.
bool WaitUntilBothRun(SC_HANDLE manager) {
  SC_HANDLE server = OpenServiceA(manager, kServerService, SERVICE_QUERY_STATUS);
  SC_HANDLE guardian = OpenServiceA(manager, kGuardianService, SERVICE_QUERY_STATUS);
  bool running = false;
  for (DWORD waited = 0; server && guardian && waited <= kStateTimeoutMs;
       waited += kPollMs) {
    DWORD serverState = 0;
    DWORD guardianState = 0;
    if (!QueryState(server, &serverState) || !QueryState(guardian, &guardianState)) break;
    if (serverState == SERVICE_RUNNING && guardianState == SERVICE_RUNNING) {
      running = true;
      break;
    }
    Sleep(kPollMs);
  }
  if (server) CloseServiceHandle(server);
  if (guardian) CloseServiceHandle(guardian);
  return running;
}

// Saves a shell link at `linkPath` to `target` with the given arguments,
// working folder and description; true when the .lnk file was written.
bool CreateShortcut(const char* linkPath, const char* target, const char* arguments,
                    const char* workingFolder, const char* description) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IShellLinkA), reinterpret_cast<void**>(&link)))) {
    return false;
  }
  bool ok = SUCCEEDED(link->SetPath(target)) && SUCCEEDED(link->SetArguments(arguments)) &&
            SUCCEEDED(link->SetWorkingDirectory(workingFolder)) &&
            SUCCEEDED(link->SetDescription(description));
  IPersistFile* file = nullptr;
  if (ok) {
    ok = SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file)));
  }
  if (ok) {
    WCHAR widePath[MAX_PATH + 1];
    ok = MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH + 1) > 0 &&
         SUCCEEDED(file->Save(widePath, TRUE));
    file->Release();
  }
  link->Release();
  return ok;
}

// Records the installation folder where the server's tools look it up.
bool WriteInstanceKey(const char* rootFolder) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Firebird Project\\Firebird Server\\Instances", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = RegSetValueExA(key, "DefaultInstance", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(rootFolder),
                           static_cast<DWORD>(strlen(rootFolder) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Writes the program folders and the service program; fills `rootFolder`
// (with a trailing "\") and `programPath`. Returns an ExitCode.
int InstallProgramFile(char* rootFolder, char* programPath) {
  char programFiles[kPathBytes] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles))) {
    return kFileFailure;
  }
  char folder[kPathBytes] = "";
  if (!Append(folder, sizeof folder, programFiles, "\\Firebird") || !MakeFolder(folder) ||
      !Append(folder, sizeof folder, "\\Firebird_2_1") || !MakeFolder(folder)) {
    return kFileFailure;
  }
  rootFolder[0] = '\0';
  if (!Append(rootFolder, kPathBytes, folder, "\\")) return kFileFailure;
  if (!Append(folder, sizeof folder, "\\bin") || !MakeFolder(folder)) return kFileFailure;
  programPath[0] = '\0';
  if (!Append(programPath, kPathBytes, folder, "\\fbserver.exe")) return kFileFailure;
  DWORD size = static_cast<DWORD>(fbservice_exe_end - fbservice_exe_begin);
  if (!WriteFileRetrying(programPath, fbservice_exe_begin, size)) return kFileFailure;
  return WriteInstanceKey(rootFolder) ? kInstalled : kFileFailure;
}

// Creates the start-menu folder "Firebird 2.1 (Win32)" among the all-users
// programs, with a shortcut to the server program and one in a sub-folder.
int InstallStartMenu(const char* rootFolder, const char* programPath) {
  char programs[kPathBytes] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, nullptr,
                              0, programs))) {
    return kStartMenuFailure;
  }
  char folder[kPathBytes] = "";
  char documentation[kPathBytes] = "";
  char link[kPathBytes] = "";
  char docLink[kPathBytes] = "";
  if (!Append(folder, sizeof folder, programs, "\\", kStartMenuFolder) ||
      !Append(documentation, sizeof documentation, folder, "\\Documentation") ||
      !Append(link, sizeof link, folder, "\\Firebird Server Manager.lnk") ||
      !Append(docLink, sizeof docLink, documentation, "\\Firebird 2.1 Folder.lnk") ||
      !MakeFolder(folder) || !MakeFolder(documentation)) {
    return kStartMenuFailure;
  }
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = CreateShortcut(link, programPath, kServerService, rootFolder,
                           "Firebird Server Manager") &&
            CreateShortcut(docLink, rootFolder, "", rootFolder, "Firebird 2.1 installation");
  if (SUCCEEDED(init)) CoUninitialize();
  return ok ? kInstalled : kStartMenuFailure;
}

// Sets up the two services around `programPath`, starts them and waits until
// both run. Returns an ExitCode.
int InstallServices(SC_HANDLE manager, const char* programPath) {
  char serverCommand[kPathBytes] = "";
  char guardianCommand[kPathBytes] = "";
  if (!Append(serverCommand, sizeof serverCommand, "\"", programPath, "\" ") ||
      !Append(serverCommand, sizeof serverCommand, kServerService) ||
      !Append(guardianCommand, sizeof guardianCommand, "\"", programPath, "\" ") ||
      !Append(guardianCommand, sizeof guardianCommand, kGuardianService)) {
    return kFileFailure;
  }
  if (!ConfigureService(manager, kServerService, kServerDisplay, serverCommand) ||
      !ConfigureService(manager, kGuardianService, kGuardianDisplay, guardianCommand) ||
      !StartServiceByName(manager, kServerService) ||
      !StartServiceByName(manager, kGuardianService)) {
    return kServiceFailure;
  }
  return WaitUntilBothRun(manager) ? kInstalled : kServiceTimeout;
}

// The whole installation, in order; returns the first failure's ExitCode.
int Install() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return kServiceFailure;
  char rootFolder[kPathBytes] = "";
  char programPath[kPathBytes] = "";
  int result = kInstalled;
  if (!StopServiceAndWait(manager, kGuardianService) ||
      !StopServiceAndWait(manager, kServerService)) {
    result = kServiceFailure;
  }
  if (result == kInstalled) result = InstallProgramFile(rootFolder, programPath);
  if (result == kInstalled) result = InstallServices(manager, programPath);
  CloseServiceHandle(manager);
  if (result == kInstalled) result = InstallStartMenu(rootFolder, programPath);
  return result;
}

}  // namespace

// A number that tests set under HKLM\SOFTWARE\Corvane\StandIns (in this
// program's registry view) to make the stand-ins misbehave, or -1 when none
// is set. Not the environment: the installer gives the programs it starts an
// environment of its own.
int StandInSetting(const char* name) {
  char value[16];
  DWORD size = sizeof(value) - 1;
  DWORD type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\StandIns", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return -1;
  }
  LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return -1;
  value[size] = '\0';
  return atoi(value);
}

// SetupDelayMs waits that long first; SetupExit ends with that exit code,
// installing nothing.
int Misbehave() {
  int delay = StandInSetting("SetupDelayMs");
  if (delay > 0) Sleep(static_cast<DWORD>(delay));
  return StandInSetting("SetupExit");
}

// Installs silently with /silent, otherwise after the user has said Yes.
int main(int argc, char** argv) {
  int forced = Misbehave();
  if (forced >= 0) return forced;
  if (!HasSilentOption(argc, argv) &&
      MessageBoxA(nullptr, "安装 Firebird 2.1 数据库服务器？", "Firebird 2.1 安装程序",
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return kDeclined;
  }
  return Install();
}
