// The wizard's own start-up with a watcher thread that runs the installation
// for real: once the window is up, it leaves an old server start-menu folder
// behind, sets installDir to C:\Program Files\Corvane软件\ and starts the
// install worker on the window's thread, waits until the Finish button shows,
// checks the machine, writes a report to C:\install-report.txt and ends the
// program with the number of failed checks as exit code.
//
// Copied to a name of a program that must never run (C:\Program.exe, or
// regsvr32.exe beside the installer), it only leaves a marker file behind.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "app/wizard_state.h"
#include "common/text.h"
#include "install/grid_control.h"
#include "install/install_sequence.h"
#include "install/services.h"
#include "location/folders.h"
#include "payload/payload_store.h"
#include "platform/com.h"
#include "platform/process.h"
#include "platform/window.h"
#include "ui/window_layer.h"

namespace {

const char kInstallDir[] = "C:\\Program Files\\Corvane软件\\";
const char kMenuFolder[] = "Firebird 2.1 (Win32)";
const char kOdbcKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";

FILE* report = nullptr;
int failures = 0;

void Check(bool ok, const char* what, const char* detail = "") {
  fprintf(report, "%s: %s%s%s\n", ok ? "ok" : "FAILED", what, *detail ? " -- " : "", detail);
  fflush(report);
  if (!ok) ++failures;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void WriteText(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

// True when the file at path holds exactly the payload's data.
bool HoldsPayload(const char* path, ByteArrayConstant payload) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint32_t length = PayloadLength(payload);
  const unsigned char* data = PayloadData(payload);
  bool same = GetFileSize(file, nullptr) == length;
  unsigned char buffer[65536];
  for (uint32_t done = 0; same && done < length;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof(buffer), &read, nullptr) || read == 0) {
      same = false;
      break;
    }
    same = memcmp(buffer, data + done, read) == 0;
    done += read;
  }
  CloseHandle(file);
  return same;
}

// The state of two controls, read on the window's thread.
struct Progress {
  int width;
  int finishVisible;
};

void ReadProgress(void* argument) {
  Progress* progress = static_cast<Progress*>(argument);
  progress->width = GetControlProperty(kProgressBar, ControlProperty::Width);
  progress->finishVisible = GetControlProperty(kFinishButton, ControlProperty::Visible);
}

// What the page flow does on the progress page, on the window's thread.
void StartInstall(void*) {
  installDir = Text(kInstallDir);
  StartInstallWorker();
}

// The value name's text data, or "" when it is missing or not REG_SZ.
Text TextValue(HKEY key, const char* name) {
  char data[1024];
  DWORD type = 0;
  DWORD size = sizeof(data) - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return Text();
  }
  data[size] = 0;
  return Text(data);
}

void CheckOdbcKey() {
  HKEY key = nullptr;
  bool opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOdbcKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  Check(opened, "the ODBC driver's registry key exists");
  if (!opened) return;
  // Wine's reg.exe gives a key that "reg ADD" makes an empty default value,
  // Windows' does not; only named values count.
  int named = 0;
  Text names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof(name);
    if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    if (!*name) continue;
    ++named;
    names += " ";
    names += name;
  }
  Check(named == 9, "the key holds nine named values", names.c_str());

  DWORD usage = 0, type = 0, size = sizeof(usage);
  bool dword = RegQueryValueExA(key, "UsageCount", nullptr, &type, reinterpret_cast<BYTE*>(&usage),
                                &size) == ERROR_SUCCESS && type == REG_DWORD;
  Check(dword && usage == 1, "UsageCount is the DWORD 1");

  char windows[MAX_PATH * 2];
  GetEnvironmentVariableA("windir", windows, sizeof(windows));
  Text driver = Text(windows) + "\\system32\\odbcFb.dll";
  struct Expected {
    const char* name;
    const char* data;
  } values[] = {
      {"Driver", driver.c_str()}, {"Setup", driver.c_str()},   {"FileExtns", "*.fdb,*gdb"},
      {"APILevel", "1"},          {"ConnectFunctions", "YYY"}, {"FileUsage", "0"},
      {"DriverODBCVer", "03.51"}, {"SQLLevel", "1"},
  };
  for (const Expected& v : values) {
    Text got = TextValue(key, v.name);
    char what[128];
    snprintf(what, sizeof(what), "%s is \"%s\"", v.name, v.data);
    Check(!strcmp(got.c_str(), v.data), what, got.c_str());
  }
  RegCloseKey(key);
}

// The target of the shell link at path, or "".
Text LinkTarget(const char* path) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return Text();
  }
  char target[MAX_PATH * 2] = "";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH * 2);
    if (SUCCEEDED(file->Load(wide, STGM_READ))) link->GetPath(target, sizeof(target), nullptr, 0);
    file->Release();
  }
  link->Release();
  return Text(target);
}

bool ServiceRunning(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof(status));
  QueryServiceStatus(service, &status);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return status.dwCurrentState == SERVICE_RUNNING;
}

void CheckMachine(const Progress& progress) {
  Check(progress.finishVisible == 1, "the Finish button is shown");
  Check(progress.width == 250, "the progress bar is full");

  Text app = Text(kInstallDir) + "Corvane房产中介系统\\";
  for (const char* name : {"Corvane房产中介系统.exe", "说明.txt", "DATA.FDB", "SECURITY.FDB",
                           "Config.ini", "logo.jpg", "合同范本.rtf", "区域代码.dat", "备份"}) {
    Check(Exists((app + name).c_str()), "extracted into the application folder", name);
  }
  for (const char* name : {"zj.exe", "OdbcFb.dll", "az.cmd", "zwj.zip"}) {
    Check(!Exists((Text(kInstallDir) + name).c_str()), "temporary file gone", name);
  }
  Check(!Exists((GetExecutableFolder() + "\\FlexCell.ocx").c_str()),
        "the grid control's staging file is gone");

  Text system = GetSpecialFolder(CSIDL_SYSTEM);
  Check(HoldsPayload((system + "OdbcFb.dll").c_str(), PayloadOdbcDriver),
        "OdbcFb.dll in the system folder is the driver");
  Check(HoldsPayload((system + "FlexCell.ocx").c_str(), PayloadGridControl),
        "FlexCell.ocx in the system folder is the grid control");
  CheckOdbcKey();

  // On the all-users desktop, never on the user's own.
  Text link = GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "Corvane房产中介系统.lnk";
  Check(Exists(link.c_str()), "the desktop shortcut exists on the all-users desktop", link.c_str());
  Text own = GetSpecialFolder(CSIDL_DESKTOP) + "Corvane房产中介系统.lnk";
  Check(!Exists(own.c_str()), "no shortcut on the user's own desktop", own.c_str());
  Text target = LinkTarget(link.c_str());
  Check(!_stricmp(target.c_str(), (app + "Corvane房产中介系统.exe").c_str()),
        "the shortcut opens the application", target.c_str());

  Text menu = GetSpecialFolder(CSIDL_COMMON_PROGRAMS) + kMenuFolder;
  Check(!Exists(menu.c_str()), "the server's start-menu folder is gone", menu.c_str());

  platform::ComObject probe = nullptr;
  Check(TryCreateComObject("{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}", &probe),
        "the grid control's class can be created");
  if (probe) platform::ReleaseComObject(probe);

  for (const char* name : {"FirebirdServerDefaultInstance", "FirebirdGuardianDefaultInstance"}) {
    Check(IsServiceRunning(name) && ServiceRunning(name), "service running", name);
  }
  Check(!Exists("C:\\planted-program-ran.txt"), "no planted program was started");
}

DWORD WINAPI Watch(void*) {
  while (!FindWindowA("CorvaneSetupWizard", nullptr)) Sleep(50);
  report = fopen("C:\\install-report.txt", "w");
  if (!report) EndProgram(100);
  CoInitialize(nullptr);

  // An earlier server install's start-menu folder, with more in it than the
  // setup program makes.
  Text menu = GetSpecialFolder(CSIDL_COMMON_PROGRAMS) + kMenuFolder;
  CreateDirectoryA(menu.c_str(), nullptr);
  CreateDirectoryA((menu + "\\旧的 文档").c_str(), nullptr);
  WriteText((menu + "\\旧的 文档\\说明.txt").c_str(), "old");
  Check(Exists((menu + "\\旧的 文档\\说明.txt").c_str()), "an old start-menu folder is in place");

  platform::SendToWindowThread(StartInstall, nullptr);
  Progress progress = {0, 0};
  int lastWidth = 0;
  bool shrank = false;
  for (int i = 0; i < 2400 && !progress.finishVisible; ++i) {
    Sleep(100);
    platform::SendToWindowThread(ReadProgress, &progress);
    if (progress.width < lastWidth) shrank = true;
    lastWidth = progress.width;
  }
  Check(!shrank, "the progress bar only grew");
  CheckMachine(progress);
  fprintf(report, "%d failed\n", failures);
  fclose(report);
  CoUninitialize();
  EndProgram(failures);
}

// True when this program's file is named name.
bool RunningAs(const char* name) {
  Text module = platform::ModulePath();
  long cut = FindLastChar(module.c_str(), '\\');
  return !_stricmp(module.c_str() + cut + 1, name);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (RunningAs("Program.exe") || RunningAs("regsvr32.exe")) {
    WriteText("C:\\planted-program-ran.txt", platform::ModulePath().c_str());
    return 0;
  }
  platform::RestrictDllSearch();
  CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
  return RunWizard();
}
