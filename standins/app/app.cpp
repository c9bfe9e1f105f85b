// Stand-in for the installed application (Corvane房产中介系统.exe).
//
// One window titled "Corvane房产中介系统" that shows the application's name
// centred on a calm blue-green background, and closes like any window. The
// process ends with exit code 0.

#include <windows.h>

namespace {

const char kTitle[] = "Corvane房产中介系统";
const char kSubtitle[] = "房源 · 客户 · 合同 一站式管理";
const COLORREF kBackground = RGB(0x2F, 0x7D, 0x8C);
const COLORREF kText = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kSubText = RGB(0xD8, 0xEE, 0xF0);

// Creates a Chinese-capable font of `height` pixels (黑体 where installed).
HFONT MakeFont(int height, int weight) {
  return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, "黑体");
}

// Draws `text` with `font` and `color`, centred horizontally in `area`.
void DrawCentred(HDC dc, RECT area, const char* text, HFONT font, COLORREF color) {
  HGDIOBJ previous = SelectObject(dc, font);
  SetTextColor(dc, color);
  DrawTextA(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
}

// Paints the background and the two centred lines.
void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(kBackground);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  int middle = (client.top + client.bottom) / 2;
  RECT upper = {client.left, middle - 48, client.right, middle + 4};
  RECT lower = {client.left, middle + 4, client.right, middle + 40};
  HFONT titleFont = MakeFont(32, FW_BOLD);
  HFONT subFont = MakeFont(16, FW_NORMAL);
  DrawCentred(dc, upper, kTitle, titleFont, kText);
  DrawCentred(dc, lower, kSubtitle, subFont, kSubText);
  DeleteObject(titleFont);
  DeleteObject(subFont);
  EndPaint(window, &paint);
}

// The window procedure: paints, and ends the message loop when the window goes.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

// Shows the window centred on the screen and runs until it is closed.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  windowClass.lpszClassName = "CorvaneAppStandIn";
  if (!RegisterClassA(&windowClass)) return 1;
  const int width = 560;
  const int height = 340;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, kTitle, WS_OVERLAPPEDWINDOW,
                                left, top, width, height, nullptr, nullptr, instance,
                                nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
