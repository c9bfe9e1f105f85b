// The install race's floor, run under Wine: the least work that leaves the
// machine as a silent installation of CorvaneSetup does, with the same five
// embedded payloads. No window, no log, no checks beyond each call's result:
//   - the install directory <Program Files>\Corvane软件;
//   - zj.exe written there, run with /silent and waited for, then deleted
//     (its end is taken as the services running: the service state is not
//     polled);
//   - OdbcFb.dll written once, straight into the system folder, and the nine
//     values of the driver's key written with RegSetValueExA (no az.cmd, no
//     cmd.exe, no reg.exe);
//   - the application archive inflated straight from the image by minizip
//     and zlib (the archive is never written to disk), each member written
//     with CreateFileA/WriteFile and its CRC-32 checked;
//   - the desktop shortcut to the application;
//   - the server's start-menu folder removed;
//   - FlexCell.ocx written once, straight into the system folder, and
//     registered by regsvr32 /s (no COM probe before or after).
// Exit code 0 when every step succeeded, else 1 with the failed step on
// stderr. At the end it prints the time each step took, one line each,
// "race_floor: step SECONDS NAME", for the race's breakdown.
// usage: race_floor
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <minizip/unzip.h>
#include <stdio.h>
#include <string.h>

#include "payload/payload_store.h"

namespace {

const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const char kApplication[] = "Corvane房产中介系统";
const char kServerStartMenuFolder[] = "Firebird 2.1 (Win32)";

// ANSI paths may take two bytes per character.
constexpr size_t kPathBytes = 2 * MAX_PATH + 2;

// The steps done so far and how long each took.
struct StepTime {
  const char* name;
  double seconds;
};
constexpr int kMaxSteps = 8;
StepTime stepTimes[kMaxSteps];
int stepCount = 0;
LARGE_INTEGER stepStart;

// Notes that the step name ended now; the next step starts now.
void StepDone(const char* name) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  if (stepCount < kMaxSteps) {
    stepTimes[stepCount++] = {name, static_cast<double>(now.QuadPart - stepStart.QuadPart) /
                                        frequency.QuadPart};
  }
  stepStart = now;
}

// Prints which step failed and the last error code; returns false.
bool Fail(const char* step) {
  fprintf(stderr, "race_floor: %s failed (error %lu)\n", step, GetLastError());
  return false;
}

// Writes size bytes of data as path, replacing it; true when all of them
// were written.
bool WriteWholeFile(const char* path, const void* data, DWORD size) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, data, size, &written, nullptr) && written == size;
  return CloseHandle(file) && ok;
}

// Writes the payload as path.
bool WritePayloadFile(const char* path, ByteArrayConstant payload) {
  return WriteWholeFile(path, PayloadData(payload), PayloadLength(payload));
}

// Runs commandLine with no window and waits for its end; true when it
// started and ended with exit code 0.
bool RunAndWait(char* commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 0;
}

// --- The archive read from memory --------------------------------------------

// Where minizip reads: the embedded archive and a position in it.
struct MemoryStream {
  const unsigned char* data;
  ZPOS64_T size;
  ZPOS64_T position;
};

MemoryStream archiveStream;

// minizip's callbacks over archiveStream. Opening rewinds it.
voidpf OpenStream(voidpf, const void*, int) {
  archiveStream.position = 0;
  return &archiveStream;
}

// Copies up to size bytes from the position on; the number copied.
uLong ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  MemoryStream* s = static_cast<MemoryStream*>(stream);
  ZPOS64_T left = s->size - s->position;
  uLong n = size < left ? size : static_cast<uLong>(left);
  memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return n;
}

// Writes nothing: the archive is only read.
uLong WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

// The position.
ZPOS64_T TellStream(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

// Moves the position; 0, or -1 past the end.
long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  MemoryStream* s = static_cast<MemoryStream*>(stream);
  ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                  : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->position
                                                     : s->size;
  if (base + offset > s->size) return -1;
  s->position = base + offset;
  return 0;
}

// Nothing to close: the archive is the image's.
int CloseStream(voidpf, voidpf) { return 0; }

// Memory never fails to read.
int StreamError(voidpf, voidpf) { return 0; }

// Writes the archive member at the current position to path; true when it
// was written whole and its CRC-32 matched.
bool ExtractMember(unzFile archive, const char* path) {
  if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  static unsigned char piece[1 << 16];
  for (int got; ok && (got = unzReadCurrentFile(archive, piece, sizeof(piece))) != 0;) {
    DWORD written = 0;
    ok = got > 0 && WriteFile(file, piece, static_cast<DWORD>(got), &written, nullptr) &&
         written == static_cast<DWORD>(got);
  }
  if (file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) && ok;
  return unzCloseCurrentFile(archive) == UNZ_OK && ok;
}

// Extracts the embedded application archive below folder (ending with "\"):
// folders from their own entries, files inflated and written.
bool ExtractApplication(const char* folder) {
  archiveStream = {PayloadData(PayloadAppArchive), PayloadLength(PayloadAppArchive), 0};
  zlib_filefunc64_def functions = {OpenStream, ReadStream,  WriteStream, TellStream,
                                   SeekStream, CloseStream, StreamError, nullptr};
  unzFile archive = unzOpen2_64("", &functions);
  if (!archive) return false;
  bool ok = true;
  for (int at = unzGoToFirstFile(archive); ok && at == UNZ_OK; at = unzGoToNextFile(archive)) {
    char path[kPathBytes];
    size_t base = strlen(folder);
    memcpy(path, folder, base);
    unz_file_info64 info;
    ok = unzGetCurrentFileInfo64(archive, &info, path + base, sizeof(path) - base, nullptr, 0,
                                 nullptr, 0) == UNZ_OK;
    if (!ok) break;
    // "/" is never the second byte of a GBK character: safe to swap bytewise.
    size_t length = strlen(path);
    for (char* p = path + base; *p; ++p) *p = *p == '/' ? '\\' : *p;
    if (path[length - 1] == '\\') {
      path[length - 1] = 0;
      ok = CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    } else {
      ok = ExtractMember(archive, path);
    }
  }
  unzClose(archive);
  return ok;
}

// --- The other steps ----------------------------------------------------------

// Writes the nine values of the ODBC driver's key, as the driver script does.
bool RegisterDriver(const char* windowsFolder) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  char driver[kPathBytes];
  snprintf(driver, sizeof(driver), "%s\\system32\\odbcFb.dll", windowsFolder);
  const char* const texts[][2] = {{"Driver", driver},         {"Setup", driver},
                                  {"FileExtns", "*.fdb,*gdb"}, {"APILevel", "1"},
                                  {"ConnectFunctions", "YYY"}, {"FileUsage", "0"},
                                  {"DriverODBCVer", "03.51"},  {"SQLLevel", "1"}};
  DWORD usageCount = 1;
  bool ok = RegSetValueExA(key, "UsageCount", 0, REG_DWORD, reinterpret_cast<BYTE*>(&usageCount),
                           sizeof(usageCount)) == ERROR_SUCCESS;
  for (const auto& text : texts) {
    ok = ok && RegSetValueExA(key, text[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(text[1]),
                              static_cast<DWORD>(strlen(text[1]) + 1)) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return ok;
}

// Saves the shortcut link (a full path ending in ".lnk") to target.
bool SaveShortcut(const char* link, const char* target) {
  IShellLinkA* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shellLink)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(shellLink->SetPath(target)) &&
            SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    wchar_t wide[kPathBytes];
    ok = MultiByteToWideChar(CP_ACP, 0, link, -1, wide, kPathBytes) > 0 &&
         SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
  }
  shellLink->Release();
  return ok;
}

// Deletes folder (no trailing "\") with everything below it; false when it
// cannot be removed (also when it does not exist).
bool RemoveTree(const char* folder) {
  char pattern[kPathBytes];
  snprintf(pattern, sizeof(pattern), "%s\\*", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
      char child[kPathBytes];
      snprintf(child, sizeof(child), "%s\\%s", folder, found.cFileName);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileA(child);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return RemoveDirectoryA(folder);
}

// Every step in the installer's order; false at the first that failed.
bool InstallAll() {
  char programFiles[kPathBytes], desktop[kPathBytes], programs[kPathBytes];
  char system[kPathBytes], windows[kPathBytes];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles)) ||
      FAILED(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)) ||
      FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs)) ||
      !GetSystemDirectoryA(system, sizeof(system)) ||
      !GetWindowsDirectoryA(windows, sizeof(windows))) {
    return Fail("finding the system's folders");
  }
  char installDir[kPathBytes];
  snprintf(installDir, sizeof(installDir), "%s\\Corvane软件\\", programFiles);
  if (!CreateDirectoryA(installDir, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Fail("creating the install directory");
  }
  StepDone("COM entered, folders found, install directory made");

  char path[kPathBytes], command[2 * kPathBytes];
  snprintf(path, sizeof(path), "%szj.exe", installDir);
  if (!WritePayloadFile(path, PayloadServerSetup)) return Fail("writing zj.exe");
  snprintf(command, sizeof(command), "\"%s\" /silent", path);
  if (!RunAndWait(command)) return Fail("running zj.exe /silent");
  if (!DeleteFileA(path)) return Fail("deleting zj.exe");
  StepDone("zj.exe written, run /silent, deleted");

  snprintf(path, sizeof(path), "%s\\OdbcFb.dll", system);
  if (!WritePayloadFile(path, PayloadOdbcDriver)) return Fail("writing OdbcFb.dll");
  if (!RegisterDriver(windows)) return Fail("writing the driver's registry values");
  StepDone("OdbcFb.dll written, nine registry values");

  if (!ExtractApplication(installDir)) return Fail("extracting the application");
  StepDone("application extracted from the image");

  char link[kPathBytes], target[kPathBytes];
  snprintf(link, sizeof(link), "%s\\%s.lnk", desktop, kApplication);
  snprintf(target, sizeof(target), "%s%s\\%s.exe", installDir, kApplication, kApplication);
  if (!SaveShortcut(link, target)) return Fail("saving the shortcut");
  StepDone("shortcut saved");

  snprintf(path, sizeof(path), "%s\\%s", programs, kServerStartMenuFolder);
  RemoveTree(path);  // gone or not, it stops nothing, as in the installer
  StepDone("start-menu folder removed");

  snprintf(path, sizeof(path), "%s\\FlexCell.ocx", system);
  if (!WritePayloadFile(path, PayloadGridControl)) return Fail("writing FlexCell.ocx");
  snprintf(command, sizeof(command), "\"%s\\regsvr32.exe\" /s \"%s\"", system, path);
  if (!RunAndWait(command)) return Fail("regsvr32 FlexCell.ocx");
  StepDone("FlexCell.ocx written, regsvr32 /s");
  return true;
}

}  // namespace

int main() {
  QueryPerformanceCounter(&stepStart);
  if (FAILED(CoInitialize(nullptr))) {
    Fail("entering COM");
    return 1;
  }
  bool installed = InstallAll();
  CoUninitialize();
  for (int i = 0; i < stepCount; ++i) {
    printf("race_floor: step %.3f %s\n", stepTimes[i].seconds, stepTimes[i].name);
  }
  return installed ? 0 : 1;
}
