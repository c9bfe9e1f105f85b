// The wizard's own start-up with a watcher thread: once the window is up, the
// watcher writes the process's current directory to C:\probe-cwd.txt and ends
// the program with EndProgram(7) from its own thread.
#include <windows.h>

#include "app/wizard_state.h"
#include "platform/process.h"

namespace {

DWORD WINAPI Watch(void*) {
  while (!FindWindowA("CorvaneSetupWizard", nullptr)) Sleep(50);
  Sleep(500);
  char directory[MAX_PATH * 2];
  DWORD length = GetCurrentDirectoryA(sizeof(directory), directory);
  HANDLE file = CreateFileA("C:\\probe-cwd.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, directory, length, &written, nullptr);
  CloseHandle(file);
  EndProgram(7);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  platform::RestrictDllSearch();
  CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
  return RunWizard();
}
