// Process entry of the uninstaller, Uninstall.exe.
#include <windows.h>

#include "app/uninstaller.h"
#include "platform/process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
  platform::RestrictDllSearch();
  platform::EndProcess(RunUninstaller(arguments));
}
