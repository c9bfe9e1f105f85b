#include "platform/progress_window.h"

#include <windows.h>

#include <string.h>

#include "platform/display_scale.h"
#include "platform/win32/drawing.h"
#include "platform/win32/font.h"

namespace platform {

const FontDesc kProgressHeadingFont = {-16, 0x02, "黑体"};
const FontDesc kProgressStatusFont = {-15, 0x02, "宋体"};

namespace {

const char kClassName[] = "CorvaneProgress";
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 128;
constexpr int kMargin = 20;
static_assert(kClientWidth - 2 * kMargin == kProgressTextWidth, "the texts' width is measured by the tests");
constexpr int kBarTop = 84;
constexpr int kBarHeight = 18;
constexpr UINT kRedraw = WM_APP + 1;
constexpr UINT kCloseSelf = WM_APP + 2;
// Windows 8.1 and later: the window's DPI changed; Windows 10 1703 and
// later: the size the window takes at a new DPI (older headers lack them).
constexpr UINT kDpiChanged = 0x02E0;
constexpr UINT kGetDpiScaledSize = 0x02E4;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;


// What the window shows, written by the work's thread and read by the
// window's; guarded by lock.
struct Shown {
  CRITICAL_SECTION lock;
  char text[256];
  int percent;
};

Shown shown;
HWND window = nullptr;
HANDLE thread = nullptr;
HANDLE ready = nullptr;  // set once the window exists, or could not be made
bool closing = false;    // only CloseProgressWindow destroys the window
char title[128];
char heading[128];
uint32_t barLeft, barRight;
HFONT headingFont, statusFont;
// The DPI of the window's monitor: the layout above is at 96 DPI and the
// window shows it at this one.
int dpi = kBaseDpi;
// The heading and the status line are static controls, which screen readers
// read (and hear change); the window draws their text itself.
HWND headingLine = nullptr;
HWND statusLine = nullptr;

// value pixels at 96 DPI, at the window's DPI.
int Px(int value) { return ScaleForDpi(value, dpi); }

// The outer size of a window whose client area is the layout's at dpiFor.
SIZE FrameSize(int dpiFor) {
  RECT frame = {0, 0, ScaleForDpi(kClientWidth, dpiFor), ScaleForDpi(kClientHeight, dpiFor)};
  // AdjustWindowRectExForDpi (Windows 10 1607 on) sizes the caption for the
  // DPI; before, AdjustWindowRectEx does for the system's.
  typedef BOOL(WINAPI * AdjustForDpi)(RECT*, DWORD, BOOL, DWORD, UINT);
  AdjustForDpi adjust = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
  if (dpiFor == kBaseDpi || !adjust || !adjust(&frame, kStyle, FALSE, kExStyle, dpiFor)) {
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  }
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// Makes the fonts for the window's DPI, dropping those made before.
void MakeFonts() {
  if (headingFont) DeleteObject(headingFont);
  if (statusFont) DeleteObject(statusFont);
  headingFont = CreateDescribedFont(&kProgressHeadingFont, dpi);
  statusFont = CreateDescribedFont(&kProgressStatusFont, dpi);
}

// Places the heading and the status line at the window's DPI.
void PlaceLines() {
  SetWindowPos(headingLine, nullptr, Px(kMargin), Px(14), Px(kClientWidth - 2 * kMargin), Px(24),
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(statusLine, nullptr, Px(kMargin), Px(46), Px(kClientWidth - 2 * kMargin), Px(22),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CopyText(char* to, size_t size, const char* from) {
  size_t length = from ? strlen(from) : 0;
  if (length >= size) length = size - 1;
  memcpy(to, from ? from : "", length);
  to[length] = '\0';
}

// A line of text at top, height high, across the window's margins, drawn by
// DrawLine.
HWND MakeLine(HWND parent, const char* text, int top, int height) {
  return CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kMargin, top,
                         kClientWidth - 2 * kMargin, height, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// Draws a line's text: one line, centred vertically, cut with an ellipsis,
// "&" shown as itself, in the heading's or the status line's font.
void DrawLine(const DRAWITEMSTRUCT& item) {
  char text[sizeof shown.text];
  GetWindowTextA(item.hwndItem, text, sizeof text);
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldFont = SelectObject(item.hDC, item.hwndItem == headingLine ? headingFont : statusFont);
  RECT line = item.rcItem;
  DrawTextA(item.hDC, text, -1, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(item.hDC, oldFont);
}

// Paints the client area (but the two lines, which draw themselves) into a
// memory DC first, so that the bar does not flicker as it grows.
void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(hwnd, &paint);
  HDC dc = CreateCompatibleDC(target);
  int clientWidth = Px(kClientWidth), clientHeight = Px(kClientHeight);
  HBITMAP canvas = CreateCompatibleBitmap(target, clientWidth, clientHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, canvas);

  RECT whole = {0, 0, clientWidth, clientHeight};
  FillRect(dc, &whole, GetSysColorBrush(COLOR_WINDOW));
  EnterCriticalSection(&shown.lock);
  int percent = shown.percent;
  LeaveCriticalSection(&shown.lock);

  // The bar: a thin frame, the filled part as the wizard's gradient.
  // The frame's line stays one pixel wide at any scale.
  int margin = Px(kMargin), barTop = Px(kBarTop);
  int barWidth = Px(kClientWidth - 2 * kMargin), barHeight = Px(kBarHeight);
  RECT frame = {margin, barTop, margin + barWidth, barTop + barHeight};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
  int inner = barWidth - 2;
  DrawGradient(dc, margin + 1, barTop + 1, inner * percent / 100, barHeight - 2, barLeft, barRight, inner);

  BitBlt(target, 0, 0, clientWidth, clientHeight, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(canvas);
  DeleteDC(dc);
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_DRAWITEM:
      DrawLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case kRedraw: {
      char text[sizeof shown.text];
      EnterCriticalSection(&shown.lock);
      memcpy(text, shown.text, sizeof text);
      LeaveCriticalSection(&shown.lock);
      SetWindowTextA(statusLine, text);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case kGetDpiScaledSize:
      *reinterpret_cast<SIZE*>(lParam) = FrameSize(static_cast<int>(wParam));
      return TRUE;
    case kDpiChanged: {
      // Moved to a monitor of another scale: Windows suggests where the
      // window goes; the lines, fonts and bar follow the new DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      dpi = HIWORD(wParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      MakeFonts();
      PlaceLines();
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      return 0;
    }
    case WM_CLOSE:  // Alt+F4 or the task bar's Close: the work goes on
      if (closing) DestroyWindow(hwnd);
      return 0;
    case kCloseSelf:
      closing = true;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

DWORD WINAPI WindowThread(void*) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ProgressProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.lpszClassName = kClassName;
  RegisterClassExA(&windowClass);

  // A caption and nothing else on it: no system menu, so no close button.
  dpi = kBaseDpi;
  SIZE size = FrameSize(dpi);
  window = CreateWindowExA(kExStyle, kClassName, title, kStyle, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
                           (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy, nullptr,
                           nullptr, instance, nullptr);
  if (window) {
    // On a display of another scale than 100 %, the window takes its size at
    // that scale, centred again.
    dpi = WindowDpi(window);
    if (dpi != kBaseDpi) {
      size = FrameSize(dpi);
      SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    MakeFonts();
    headingLine = MakeLine(window, heading, 14, 24);
    statusLine = MakeLine(window, "", 46, 22);
    PlaceLines();
  }
  SetEvent(ready);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetForegroundWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace

bool OpenProgressWindow(const char* titleText, const char* headingText, uint32_t left, uint32_t right) {
  if (thread) return true;
  static bool lockMade = false;
  if (!lockMade) {
    InitializeCriticalSection(&shown.lock);
    lockMade = true;
  }
  CopyText(title, sizeof title, titleText);
  CopyText(heading, sizeof heading, headingText);
  CopyText(shown.text, sizeof shown.text, "");
  shown.percent = 0;
  barLeft = left;
  barRight = right;
  closing = false;
  ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return false;
  thread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
  if (thread) WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  ready = nullptr;
  if (thread && !window) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  return thread != nullptr;
}

void ShowProgress(int percent, const char* text) {
  if (!thread || !window) return;
  EnterCriticalSection(&shown.lock);
  CopyText(shown.text, sizeof shown.text, text);
  shown.percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  LeaveCriticalSection(&shown.lock);
  PostMessageA(window, kRedraw, 0, 0);
}

void CloseProgressWindow() {
  if (!thread) return;
  PostMessageA(window, kCloseSelf, 0, 0);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
  window = nullptr;
  DeleteObject(headingFont);
  DeleteObject(statusFont);
  headingFont = statusFont = nullptr;
}

}  // namespace platform
