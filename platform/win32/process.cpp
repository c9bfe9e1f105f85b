#include "platform/process.h"
#include "platform/program_start.h"

#include <windows.h>

#include <string.h>

#include <stdlib.h>

namespace platform {

namespace {

// A GBK path of MAX_PATH characters can take twice as many bytes.
constexpr DWORD kPathBytes = 2 * MAX_PATH + 2;

// The installer's mutex (ClaimNamedMutex), the one handle its programs
// inherit; null until claimed.
HANDLE inheritedMutex = nullptr;

// The two handles CreateProcessA returns, kept together until CloseProcess.
struct Started {
  HANDLE process;
  HANDLE thread;
};

}  // namespace

Text ModulePath() {
  char buffer[kPathBytes];
  DWORD length = GetModuleFileNameA(nullptr, buffer, kPathBytes);
  if (length == 0 || length >= kPathBytes) return Text();
  return Text(buffer, length);
}

Text CurrentDirectory() {
  char buffer[kPathBytes];
  DWORD length = GetCurrentDirectoryA(kPathBytes, buffer);
  if (length == 0 || length >= kPathBytes) return Text();
  return Text(buffer, length);
}

bool ChangeCurrentDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

namespace {

// CreateProcessA of commandLine (program: the application name, null to take
// it from the command line; environment: the block, null for this process's)
// that inherits the installer's mutex and nothing else.
ProcessHandle Launch(const char* program, const char* commandLine, int showState,
                     const char* workingDirectory, const char* environment) {
  STARTUPINFOEXA startup;
  ZeroMemory(&startup, sizeof(startup));
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = static_cast<WORD>(showState);
  // The program inherits the installer's mutex and nothing else: a handle
  // list names it alone, whatever else might be inheritable.
  DWORD flags = 0;
  BOOL inherit = FALSE;
  SIZE_T attributeSize = 0;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  if (inheritedMutex) {
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);  // asks for the size
    attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(attributeSize ? attributeSize : 1));
  }
  if (attributes && InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) {
    if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                  &inheritedMutex, sizeof inheritedMutex, nullptr, nullptr)) {
      startup.StartupInfo.cb = sizeof(startup);
      startup.lpAttributeList = attributes;
      flags = EXTENDED_STARTUPINFO_PRESENT;
      inherit = TRUE;
    }
  }
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof(info));
  // CreateProcessA may write into its command-line buffer, so it gets a copy.
  Text line(commandLine);
  BOOL created = CreateProcessA(program, const_cast<char*>(line.c_str()), nullptr, nullptr, inherit,
                                flags, const_cast<char*>(environment), workingDirectory,
                                &startup.StartupInfo, &info);
  DWORD error = GetLastError();
  if (flags) DeleteProcThreadAttributeList(attributes);
  free(attributes);
  if (!created) {
    SetLastError(error);
    return nullptr;
  }
  Started* started = static_cast<Started*>(malloc(sizeof(Started)));
  if (!started) abort();
  started->process = info.hProcess;
  started->thread = info.hThread;
  return started;
}

}  // namespace

ProcessHandle StartProcess(const char* commandLine, int showState, const char* workingDirectory) {
  return Launch(nullptr, commandLine, showState, workingDirectory, nullptr);
}

ProcessHandle StartProgram(const char* program, const char* commandLine, int showState,
                           const char* workingDirectory, const char* environment) {
  return Launch(program, commandLine, showState, workingDirectory, environment);
}

void WaitForProcess(ProcessHandle process) {
  WaitForSingleObject(static_cast<Started*>(process)->process, INFINITE);
}

bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode) {
  DWORD code = 0;
  if (!GetExitCodeProcess(static_cast<Started*>(process)->process, &code)) return false;
  *exitCode = code;
  return true;
}

void CloseProcess(ProcessHandle process) {
  Started* started = static_cast<Started*>(process);
  CloseHandle(started->thread);
  CloseHandle(started->process);
  free(started);
}

void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  // Looked up at run time: Windows before 8 (without KB2533623) lacks it.
  SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                             "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Also takes the current directory out of the search on older systems.
  SetDllDirectoryA("");
}

void SuppressCriticalErrorBoxes() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

void WriteToParentConsole(const char* text) {
  DWORD length = static_cast<DWORD>(strlen(text));
  DWORD written = 0;
  // A parent that captures the output handed its pipe or file over.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && WriteFile(out, text, length, &written, nullptr)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    WriteFile(console, "\r\n", 2, &written, nullptr);  // past the prompt the shell printed
    WriteFile(console, text, length, &written, nullptr);
    CloseHandle(console);
  }
  FreeConsole();
}

bool ClaimNamedMutex(const char* name) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE mutex = CreateMutexA(&inherited, FALSE, name);
  if (!mutex) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  inheritedMutex = mutex;  // open until the process ends
  return true;
}

void EndProcess(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

namespace {

// The new thread's entry: its parameter is the body to run.
DWORD WINAPI RunThreadBody(void* body) {
  reinterpret_cast<void (*)()>(body)();
  return 0;
}

}  // namespace

bool StartThread(void (*body)()) {
  HANDLE thread =
      CreateThread(nullptr, 0, RunThreadBody, reinterpret_cast<void*>(body), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

uint32_t LastErrorCode() { return GetLastError(); }

void SetLastErrorCode(uint32_t code) { SetLastError(code); }

Text SystemErrorText(uint32_t code) {
  char buffer[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, sizeof(buffer), nullptr);
  // The system's messages end with a line end, some with a blank before it.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                        buffer[length - 1] == ' ')) {
    --length;
  }
  return Text(buffer, length);
}

uint32_t Milliseconds() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  // Whole seconds and the rest apart, so that the multiplication cannot overflow.
  uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  return static_cast<uint32_t>(ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond);
}

void Pause(uint32_t milliseconds) { Sleep(milliseconds); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

Text WindowsVersion() {
  // GetVersionExA answers what the manifest claims to support; ntdll's
  // RtlGetVersion tells the truth, which is what support needs to read.
  typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
  RtlGetVersionFn getVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  if (!getVersion) return Text();
  OSVERSIONINFOW info;
  ZeroMemory(&info, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  if (getVersion(&info) != 0) return Text();
  return NumberText(info.dwMajorVersion) + "." + NumberText(info.dwMinorVersion) + "." +
         NumberText(info.dwBuildNumber);
}

Text TempFolder() {
  char buffer[kPathBytes];
  DWORD length = GetTempPathA(kPathBytes, buffer);
  if (length == 0 || length >= kPathBytes) return Text();
  return Text(buffer, length);
}

}  // namespace platform
