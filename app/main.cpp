// Process entry of CorvaneSetup.
#include <windows.h>

#include "common/text.h"
#include "platform/process.h"

namespace {

// Keeps DLLs lying beside the installer (a download folder) out of the
// process: only the system folder is searched from here on.
void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryA("");
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      PostMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  OleInitialize(nullptr);
  Text module = platform::ModulePath();
  long cut = FindLastChar(module.c_str(), '\\');
  if (cut >= 0) platform::ChangeCurrentDirectory(Text(module.c_str(), cut).c_str());

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = FrameProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "CorvaneSetupWindow";
  RegisterClassA(&windowClass);
  int left = (GetSystemMetrics(SM_CXSCREEN) - 500) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - 350) / 2;
  HWND window = CreateWindowExA(WS_EX_APPWINDOW, "CorvaneSetupWindow",
                                "Corvane软件-Corvane房产中介系统", WS_POPUP, left, top, 500, 350,
                                nullptr, nullptr, instance, nullptr);
  if (!window) {
    MessageBoxA(nullptr, "无法创建安装向导窗口。", "初始化", MB_ICONHAND | MB_TASKMODAL);
    OleUninitialize();
    return -1;
  }
  ShowWindow(window, SW_SHOW);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  OleUninitialize();
  return static_cast<int>(message.wParam);
}
