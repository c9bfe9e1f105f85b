// A tiny GUI program that proves the end-to-end harness: a borderless window
// of a known colour at a known place, closed with Esc (exit code 0).
#include <windows.h>

namespace {

// Every paint fills with this exact RGB value, so a screenshot can find the window by its colour.
const COLORREF kProbeColour = RGB(12, 150, 200);

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // A new brush is made for each paint and deleted right after the fill, so each repaint frees
      // what it made.
      HBRUSH brush = CreateSolidBrush(kProbeColour);
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
      // Esc posts WM_CLOSE, which DefWindowProcA turns into destroying the window, which in turn
      // reaches WM_DESTROY below.
      if (wParam == VK_ESCAPE) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      // Quit code 0 ends the message loop and becomes the exit code.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "CorvaneProbe";
  RegisterClassA(&windowClass);
  // The popup style gives no border or caption, so the window covers exactly 200 by 100 pixels at
  // 100, 120 on screen.
  HWND window = CreateWindowExA(WS_EX_APPWINDOW, "CorvaneProbe", "CorvaneProbe", WS_POPUP, 100,
                                120, 200, 100, nullptr, nullptr, instance, nullptr);
  if (!window) return 2;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
