// A DLL that must never be loaded: it leaves a marker file beside the program
// that loaded it, so a test can tell.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH * 2];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH * 2 - 32);
    while (length > 0 && path[length - 1] != '\\') --length;
    lstrcpyA(path + length, "planted-dll-loaded.txt");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  }
  return TRUE;
}
