#include "platform/process.h"

#include <windows.h>

#include <stdlib.h>

namespace platform {

namespace {

// A GBK path of MAX_PATH characters can take twice as many bytes.
constexpr DWORD kPathBytes = 2 * MAX_PATH + 2;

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

ProcessHandle StartProcess(const char* commandLine, int showState, const char* workingDirectory) {
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof(startup));
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof(info));
  // CreateProcessA may write into its command-line buffer, so it gets a copy.
  Text line(commandLine);
  if (!CreateProcessA(nullptr, const_cast<char*>(line.c_str()), nullptr, nullptr, FALSE, 0,
                      nullptr, workingDirectory, &startup, &info)) {
    return nullptr;
  }
  Started* started = static_cast<Started*>(malloc(sizeof(Started)));
  if (!started) abort();
  started->process = info.hProcess;
  started->thread = info.hThread;
  return started;
}

void WaitForProcess(ProcessHandle process) {
  WaitForSingleObject(static_cast<Started*>(process)->process, INFINITE);
}

void CloseProcess(ProcessHandle process) {
  Started* started = static_cast<Started*>(process);
  CloseHandle(started->thread);
  CloseHandle(started->process);
  free(started);
}

}  // namespace platform

namespace platform {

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

void EndProcess(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace platform

namespace platform {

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

}  // namespace platform
