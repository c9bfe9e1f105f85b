#include "platform/window.h"

#include "platform/dialogs.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "platform/display_scale.h"
#include "platform/win32/drawing.h"
#include "platform/win32/font.h"
#include "platform/gradient.h"
#include "platform/keyboard_focus.h"
#include "platform/picture_button.h"

namespace platform {

namespace {

constexpr UINT kRunPosted = WM_APP + 1;   // wParam: work, lParam: argument
constexpr UINT kRunSent = WM_APP + 2;     // the same, with the sender waiting
constexpr UINT kDestroySelf = WM_APP + 3;
// Sent by Windows 8.1 and later when the window's DPI changes (the window
// moved to a monitor of another scale, or the scale changed), and by Windows
// 10 1703 and later before that to ask the size the window takes then. Older
// headers lack them.
constexpr UINT kDpiChanged = 0x02E0;
constexpr UINT kGetDpiScaledSize = 0x02E4;
constexpr int kFirstChildId = 100;
constexpr UINT_PTR kFirstTimerId = 1000;
constexpr int kMaxControls = 64;

typedef void (*Work)(void*);

const char kShapeClass[] = "CorvaneShapeBox";
const char kLabelClass[] = "CorvaneTransparentLabel";
const char kGradientClass[] = "CorvaneGradientLabel";
const char kButtonClass[] = "CorvanePictureButton";

HWND mainWindow = nullptr;
DWORD windowThread = 0;
EventHandler onEvent = nullptr;
WindowDesc window;  // a copy; the controls and images it points to live as long as the process
HWND handles[kMaxControls];
// Which controls exist (timers and the ZIP component exist without a window),
// and where each one is placed now, made or not.
bool made[kMaxControls];
RECT places[kMaxControls];  // left, top, width, height
HFONT fonts[kMaxControls];
HBRUSH brushes[kMaxControls];
PictureButtonState buttons[kMaxControls];
// The DPI of the window's monitor: places, fonts and images are described at
// 96 DPI and shown at this one.
int dpi = kBaseDpi;
// The window's images at dpi, resampled once for each DPI the window meets
// (at 96 DPI the originals are shown and nothing is kept here).
struct ScaledImage {
  const Bitmap* original;
  Bitmap scaled;
};
ScaledImage scaledImages[2 * kMaxControls + 1];
int scaledImageCount = 0;
// Focus marks show from the first Tab on, as Windows shows its keyboard cues:
// a wizard used with the mouse alone looks as it always did.
bool focusCues = false;

int IndexOf(HWND control) { return GetDlgCtrlID(control) - kFirstChildId; }

const ControlDesc& DescOf(int index) { return window.controls[index]; }

// The image to draw for original at the window's DPI: its resampled copy,
// or original itself at 96 DPI or when it could not be resampled.
const Bitmap* ShownImage(const Bitmap* original) {
  for (int i = 0; i < scaledImageCount; ++i) {
    if (scaledImages[i].original == original) return &scaledImages[i].scaled;
  }
  return original;
}

// Resamples (once each) the background and every button face to the
// window's DPI, dropping the copies made for the DPI before.
void ScaleImages() {
  for (int i = 0; i < scaledImageCount; ++i) free(scaledImages[i].scaled.pixels);
  scaledImageCount = 0;
  if (dpi == kBaseDpi) return;
  const Bitmap* wanted[2 * kMaxControls + 1];
  int count = 0;
  wanted[count++] = window.background;
  for (int i = 0; i < window.controlCount; ++i) {
    wanted[count++] = DescOf(i).normalImage;
    wanted[count++] = DescOf(i).hoverImage;
  }
  for (int w = 0; w < count; ++w) {
    const Bitmap* original = wanted[w];
    if (!original || ShownImage(original) != original) continue;
    ScaledImage& entry = scaledImages[scaledImageCount];
    if (!ResampleBitmap(*original, ScaleForDpi(original->width, dpi), ScaleForDpi(original->height, dpi),
                        &entry.scaled)) {
      continue;
    }
    entry.original = original;
    ++scaledImageCount;
  }
}

// Where control index lies in its parent at the window's DPI.
ScaledRect ShownPlace(int index) {
  const RECT& p = places[index];
  return ScaleRect(p.left, p.top, p.right, p.bottom, dpi);
}

// The header of 32-bit BGRX pixels, width by height; a negative height means
// the top row comes first.
BITMAPINFO PixelFormat(int width, int height) {
  BITMAPINFO info;
  ZeroMemory(&info, sizeof(info));
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Draws a top-down 32-bit bitmap with its top-left corner at x, y.
void DrawBitmap(HDC dc, const Bitmap* bitmap, int x, int y) {
  BITMAPINFO info = PixelFormat(bitmap->width, -bitmap->height);
  SetDIBitsToDevice(dc, x, y, bitmap->width, bitmap->height, 0, 0, 0, bitmap->height,
                    bitmap->pixels, &info, DIB_RGB_COLORS);
}

void FillWithColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Paints what the window itself shows at client rect: the background image,
// or the button face colour where there is none.
void PaintWindowBackground(HDC dc, const RECT& rect) {
  if (window.background) {
    DrawBitmap(dc, ShownImage(window.background), 0, 0);
  } else {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  }
}

// Paints, into a transparent label's DC, what its parent shows beneath it.
void PaintParentBeneath(HWND label, HDC dc) {
  RECT client;
  GetClientRect(label, &client);
  int parent = DescOf(IndexOf(label)).parent;
  if (parent != kNoParent) {
    FillWithColour(dc, client, DescOf(parent).backColour);
    return;
  }
  POINT origin = {0, 0};
  MapWindowPoints(label, mainWindow, &origin, 1);
  SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
  RECT whole;
  GetClientRect(mainWindow, &whole);
  PaintWindowBackground(dc, whole);
  SetViewportOrgEx(dc, 0, 0, nullptr);
}

// A press on the window's background, a box or a label moves the window, as
// a drag of a caption would.
void StartWindowMove(HWND from, LPARAM clientPoint) {
  POINT point = {static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
  ClientToScreen(from, &point);
  PostMessageA(mainWindow, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

// Colours of the edit boxes, asked by their parent.
LRESULT EditColours(HDC dc, HWND edit) {
  int index = IndexOf(edit);
  if (index < 0 || index >= window.controlCount) return 0;
  const ControlDesc& desc = DescOf(index);
  if (desc.textColour != kNoColour) SetTextColor(dc, desc.textColour);
  SetBkColor(dc, desc.backColour);
  return reinterpret_cast<LRESULT>(brushes[index]);
}

// What every container (the window, shape boxes, picture boxes) does alike.
bool HandleContainerMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result) {
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      *result = EditColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      return true;
    case WM_LBUTTONDOWN:
      StartWindowMove(hwnd, lParam);
      *result = 0;
      return true;
    case WM_ERASEBKGND:
      *result = 1;  // WM_PAINT covers everything
      return true;
  }
  return false;
}

// Lays the controls that exist out again at the window's DPI, with fonts and
// images of that DPI, and repaints everything.
void LayOutAtDpi() {
  ScaleImages();
  for (int i = 0; i < window.controlCount; ++i) {
    if (!handles[i]) continue;
    HFONT old = fonts[i];
    fonts[i] = CreateDescribedFont(DescOf(i).font, dpi);
    SendMessageA(handles[i], WM_SETFONT, reinterpret_cast<WPARAM>(fonts[i]), FALSE);
    DeleteObject(old);  // the stock font stays whatever is asked
    ScaledRect place = ShownPlace(i);
    SetWindowPos(handles[i], nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleContainerMessage(hwnd, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      PaintWindowBackground(dc, paint.rcPaint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_TIMER:
      if (wParam >= kFirstTimerId) onEvent(WindowEvent::TimerTick, static_cast<int>(wParam - kFirstTimerId));
      return 0;
    case kRunPosted:
    case kRunSent:
      reinterpret_cast<Work>(wParam)(reinterpret_cast<void*>(lParam));
      return 0;
    case kGetDpiScaledSize: {
      // The window's size at the DPI it is about to take: exactly its
      // described size scaled, which the suggested rectangle then holds.
      SIZE* size = reinterpret_cast<SIZE*>(lParam);
      size->cx = ScaleForDpi(window.width, static_cast<int>(wParam));
      size->cy = ScaleForDpi(window.height, static_cast<int>(wParam));
      return TRUE;
    }
    case kDpiChanged: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      dpi = HIWORD(wParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, ScaleForDpi(window.width, dpi),
                   ScaleForDpi(window.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
      LayOutAtDpi();
      return 0;
    }
    case kDestroySelf:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      mainWindow = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ShapeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleContainerMessage(hwnd, message, wParam, lParam, &result)) return result;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    FillWithColour(dc, paint.rcPaint, DescOf(IndexOf(hwnd)).backColour);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// What both kinds of label do alike: they paint everything in WM_PAINT, and
// a press on them moves the window.
bool HandleLabelMessage(HWND hwnd, UINT message, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_LBUTTONDOWN:
      StartWindowMove(hwnd, lParam);
      *result = 0;
      return true;
  }
  return false;
}

LRESULT CALLBACK LabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleLabelMessage(hwnd, message, lParam, &result)) return result;
  switch (message) {
    case WM_GETFONT:  // the font the text is drawn in, as standard controls answer
      return reinterpret_cast<LRESULT>(fonts[IndexOf(hwnd)]);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      PaintParentBeneath(hwnd, dc);
      int index = IndexOf(hwnd);
      const ControlDesc& desc = DescOf(index);
      int length = GetWindowTextLengthA(hwnd);
      char* text = static_cast<char*>(malloc(length + 1));
      if (text) {
        GetWindowTextA(hwnd, text, length + 1);
        RECT client;
        GetClientRect(hwnd, &client);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, desc.textColour);
        HGDIOBJ oldFont = SelectObject(dc, fonts[index]);
        UINT format = DT_NOCLIP | DT_LEFT |
                      (desc.wordWrap ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
        DrawTextA(dc, text, -1, &client, format);
        SelectObject(dc, oldFont);
        free(text);
      }
      EndPaint(hwnd, &paint);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK GradientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleLabelMessage(hwnd, message, lParam, &result)) return result;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      const ControlDesc& desc = DescOf(IndexOf(hwnd));
      DrawGradient(dc, 0, 0, client.right, client.bottom, desc.gradientLeft, desc.gradientRight,
                   client.right);
      EndPaint(hwnd, &paint);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The keyboard focus on a picture button: a dotted frame in the white of the
// wizard's texts, kFocusInset pixels (at 96 DPI) inside its edges, every
// other pixel set.
constexpr int kFocusInset = 3;
void DrawFocusMark(HDC dc, HWND button) {
  RECT client;
  GetClientRect(button, &client);
  int inset = ScaleForDpi(kFocusInset, dpi);
  int left = inset, top = inset;
  int right = client.right - 1 - inset, bottom = client.bottom - 1 - inset;
  if (right <= left || bottom <= top) return;
  const COLORREF white = RGB(255, 255, 255);
  for (int x = left; x <= right; x += 2) {
    SetPixelV(dc, x, top, white);
    SetPixelV(dc, x, bottom, white);
  }
  for (int y = top; y <= bottom; y += 2) {
    SetPixelV(dc, left, y, white);
    SetPixelV(dc, right, y, white);
  }
}

// Carries out what the button's state machine asks for.
void React(HWND hwnd, int index, const ButtonReaction& reaction) {
  if (reaction.capture) SetCapture(hwnd);
  if (reaction.release && GetCapture() == hwnd) ReleaseCapture();
  if (reaction.repaint) InvalidateRect(hwnd, nullptr, FALSE);
  if (reaction.clicked) onEvent(WindowEvent::Clicked, index);
}

// Whether a client point lies on the button and nothing of ours covers it.
bool PointOnButton(HWND hwnd, LPARAM lParam) {
  POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT client;
  GetClientRect(hwnd, &client);
  if (!PtInRect(&client, point)) return false;
  ClientToScreen(hwnd, &point);
  return WindowFromPoint(point) == hwnd;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  int index = IndexOf(hwnd);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      const ControlDesc& desc = DescOf(index);
      // There are no pressed or disabled faces: those states show the normal one.
      const Bitmap* face = desc.normalImage;
      if (buttons[index].face == ButtonFace::Hover && desc.hoverImage) face = desc.hoverImage;
      if (face) {
        DrawBitmap(dc, ShownImage(face), 0, 0);
      } else {
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      }
      if (focusCues && GetFocus() == hwnd) DrawFocusMark(dc, hwnd);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      React(hwnd, index, ButtonMouseMoved(&buttons[index], PointOnButton(hwnd, lParam),
                                          (wParam & MK_LBUTTON) != 0));
      return 0;
    case WM_LBUTTONDOWN:
      React(hwnd, index, ButtonLeftDown(&buttons[index], PointOnButton(hwnd, lParam)));
      return 0;
    case WM_LBUTTONUP:
      React(hwnd, index, ButtonLeftUp(&buttons[index], PointOnButton(hwnd, lParam)));
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd) {
        React(hwnd, index, ButtonCaptureLost(&buttons[index]));
      }
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool RegisterClass(const char* name, WNDPROC proc, HICON icon) {
  WNDCLASSEXA windowClass;
  ZeroMemory(&windowClass, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = icon;
  windowClass.hIconSm = icon;
  windowClass.lpszClassName = name;
  return RegisterClassExA(&windowClass) != 0;
}

HWND CreateControl(int index, HINSTANCE instance) {
  const ControlDesc& desc = DescOf(index);
  HWND parent = desc.parent == kNoParent ? mainWindow : handles[desc.parent];
  const char* windowClass = nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  switch (desc.kind) {
    case ControlKind::ShapeBox:
    case ControlKind::PictureBox:
      windowClass = kShapeClass;
      style |= WS_CLIPCHILDREN;
      break;
    case ControlKind::TransparentLabel:
      windowClass = kLabelClass;
      exStyle = WS_EX_TRANSPARENT;
      break;
    case ControlKind::Label:
      windowClass = kGradientClass;
      break;
    case ControlKind::PictureButton:
      windowClass = kButtonClass;
      break;
    case ControlKind::EditBox:
      windowClass = "EDIT";
      style |= ES_READONLY | WS_TABSTOP;
      if (desc.multiLine) {
        style |= WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
      } else {
        style |= ES_AUTOHSCROLL;
        exStyle = WS_EX_STATICEDGE;
      }
      break;
    case ControlKind::Timer:
    case ControlKind::ZipComponent:
      return nullptr;  // nothing on the screen
  }
  ScaledRect place = ShownPlace(index);
  HWND control = CreateWindowExA(exStyle, windowClass, desc.text ? desc.text : "", style,
                                 place.left, place.top, place.width, place.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstChildId + index)),
                                 instance, nullptr);
  fonts[index] = CreateDescribedFont(desc.font, dpi);
  if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[index]), FALSE);
  if (desc.kind == ControlKind::EditBox) {
    brushes[index] = CreateSolidBrush(desc.backColour);
    SendMessageA(control, EM_SETSEL, 0, 0);
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
  }
  return control;
}

// Whether the control shows in the window's first picture: shown at start,
// and it and every parent at least partly inside the window.
bool SeenAtStart(int index) {
  int left = 0, top = 0;
  for (int c = index; c != kNoParent; c = DescOf(c).parent) {
    if (!DescOf(c).shown) return false;
    left += DescOf(c).left;
    top += DescOf(c).top;
  }
  for (int c = index; c != kNoParent; c = DescOf(c).parent) {
    const ControlDesc& d = DescOf(c);
    if (left + d.width <= 0 || top + d.height <= 0 || left >= window.width || top >= window.height) {
      return false;
    }
    left -= d.left;  // from here on, the parent's place in the window
    top -= d.top;
  }
  return true;
}

// Makes the controls not made yet (with firstPicture, only those the first
// picture shows), each at its current place, in its z-order place (directly
// below the nearest earlier control of its parent that exists, or at the top
// of its siblings), shown when it is shown at start.
void MakeControls(bool firstPicture) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (int i = 0; i < window.controlCount; ++i) {
    const ControlDesc& desc = DescOf(i);
    if (made[i] || (firstPicture && !SeenAtStart(i))) continue;
    if (desc.parent != kNoParent && !made[desc.parent]) continue;  // cannot happen: parents come first
    handles[i] = CreateControl(i, instance);
    made[i] = true;
    if (!handles[i]) continue;
    HWND above = HWND_TOP;
    for (int j = i - 1; j >= 0; --j) {
      if (handles[j] && DescOf(j).parent == desc.parent) {
        above = handles[j];
        break;
      }
    }
    SetWindowPos(handles[i], above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (desc.shown) ShowWindow(handles[i], SW_SHOWNA);
  }
}

// The controls the first picture does not show, made once it is on the
// screen (posted work, which the message loop runs before any input).
void MakeRemainingControls(void*) { MakeControls(false); }

// Before a control that is not made yet is shown or given a text: all of
// them are made now.
void EnsureMade(int control) {
  if (!made[control]) MakeControls(false);
}

// Whether the keyboard may reach control now: shown, enabled, its centre
// inside the window and, at every level up to the window, not covered by a
// sibling (安装 lies under 下一步; a page that slid out lies outside).
bool Reachable(int index) {
  HWND hwnd = handles[index];
  if (!hwnd || !mainWindow || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return false;
  RECT rect;
  GetWindowRect(hwnd, &rect);
  POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  POINT inWindow = centre;
  ScreenToClient(mainWindow, &inWindow);
  RECT client;
  GetClientRect(mainWindow, &client);
  if (!PtInRect(&client, inWindow)) return false;
  for (HWND level = hwnd; level != mainWindow; level = GetParent(level)) {
    HWND parent = GetParent(level);
    if (!parent) return false;
    POINT inParent = centre;
    ScreenToClient(parent, &inParent);
    if (ChildWindowFromPointEx(parent, inParent, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT) != level) {
      return false;
    }
  }
  return true;
}

// The controls Tab reaches, in tab order, as the keyboard rules see them now;
// order[i] is the control of stop i. Returns how many there are.
int CollectFocusStops(FocusStop* stops, int* order) {
  int count = 0;
  for (int rank = 1; rank <= window.controlCount; ++rank) {
    for (int i = 0; i < window.controlCount; ++i) {
      if (DescOf(i).tabOrder != rank) continue;
      stops[count] = FocusStop{Reachable(i), DescOf(i).kind == ControlKind::PictureButton,
                               DescOf(i).defaultButton};
      order[count++] = i;
    }
  }
  return count;
}

// The stop that holds the focus (itself or a window inside it), or -1.
int FocusedStop(const int* order, int count) {
  HWND focus = GetFocus();
  for (int i = 0; i < count; ++i) {
    HWND hwnd = handles[order[i]];
    if (hwnd && (focus == hwnd || IsChild(hwnd, focus))) return i;
  }
  return -1;
}

// Gives control the focus as Tab does: a single-line edit box with its text
// selected, as dialogs do.
void FocusFromKeyboard(int control) {
  HWND hwnd = handles[control];
  SetFocus(hwnd);
  if (DescOf(control).kind == ControlKind::EditBox && !DescOf(control).multiLine) {
    SendMessageA(hwnd, EM_SETSEL, 0, -1);
  }
}

// Tab or Shift+Tab: the focus moves to the next (or previous) control the
// keyboard may reach, and from now on the focused button shows its mark.
void MoveFocus(bool backwards) {
  FocusStop stops[kMaxControls];
  int order[kMaxControls];
  int count = CollectFocusStops(stops, order);
  int next = NextFocusStop(stops, count, FocusedStop(order, count), backwards);
  if (!focusCues) {
    focusCues = true;
    HWND focus = GetFocus();
    if (focus) InvalidateRect(focus, nullptr, FALSE);
  }
  if (next >= 0) FocusFromKeyboard(order[next]);
}

// Enter: presses the focused picture button, else the page's main button.
void PressDefault() {
  FocusStop stops[kMaxControls];
  int order[kMaxControls];
  int count = CollectFocusStops(stops, order);
  int target = EnterTarget(stops, count, FocusedStop(order, count));
  if (target >= 0) onEvent(WindowEvent::Clicked, order[target]);
}

// Space: presses the focused picture button when the keyboard may reach it.
void PressFocused() {
  HWND focus = GetFocus();
  if (!focus || GetParent(focus) == nullptr) return;
  int index = IndexOf(focus);
  if (index < 0 || index >= window.controlCount || handles[index] != focus) return;
  if (DescOf(index).kind == ControlKind::PictureButton && Reachable(index)) {
    onEvent(WindowEvent::Clicked, index);
  }
}

// What the wizard's keys do, for a key-down message to one of its windows;
// false for keys it leaves to the window that has them.
bool HandleWizardKey(const MSG& message) {
  // A held key repeats: only its first press counts.
  if (message.lParam & (1 << 30)) return message.wParam == VK_RETURN || message.wParam == VK_SPACE;
  switch (message.wParam) {
    case VK_TAB:
      MoveFocus(GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_RETURN:
      PressDefault();
      return true;
    case VK_SPACE:
      PressFocused();
      return true;
  }
  return false;
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return value > 0 ? value : kBaseDpi;
}

int WindowDpi(HWND hwnd) {
  // GetDpiForWindow exists from Windows 10 1607 on; looked up at run time so
  // the program still starts on Windows 7. (Looked up on every call: a static
  // made at run time would bring the C++ run time's guard code into the program.)
  typedef UINT(WINAPI * DpiForWindow)(HWND);
  DpiForWindow forWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (forWindow && hwnd) {
    UINT value = forWindow(hwnd);
    if (value > 0) return static_cast<int>(value);
  }
  return SystemDpi();
}

void DrawGradient(HDC dc, int left, int top, int width, int height, uint32_t from, uint32_t to, int span) {
  // One row of the gradient, stretched over the height: every row of a
  // column has the same colour.
  uint32_t* row = width > 0 ? static_cast<uint32_t*>(malloc(sizeof(uint32_t) * width)) : nullptr;
  if (!row) return;
  for (int x = 0; x < width; ++x) {
    uint32_t c = GradientColour(from, to, x, span);
    row[x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  BITMAPINFO info = PixelFormat(width, 1);
  StretchDIBits(dc, left, top, width, height, 0, 0, width, 1, row, &info, DIB_RGB_COLORS, SRCCOPY);
  free(row);
}

bool CreateWizardWindow(const WindowDesc& desc, EventHandler handler) {
  if (desc.controlCount > kMaxControls) return false;
  window = desc;
  onEvent = handler;
  windowThread = GetCurrentThreadId();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  RegisterClass(desc.className, MainProc, icon);
  RegisterClass(kShapeClass, ShapeProc, nullptr);
  RegisterClass(kLabelClass, LabelProc, nullptr);
  RegisterClass(kGradientClass, GradientProc, nullptr);
  RegisterClass(kButtonClass, ButtonProc, nullptr);

  int left = (GetSystemMetrics(SM_CXSCREEN) - desc.width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - desc.height) / 2;
  mainWindow = CreateWindowExA(WS_EX_APPWINDOW, desc.className, desc.title,
                               WS_POPUP | WS_CLIPCHILDREN, left, top, desc.width, desc.height,
                               nullptr, nullptr, instance, nullptr);
  if (!mainWindow) return false;
  // On a display of another scale than 100 %, the window takes its size at
  // that scale, centred again, before anything is drawn.
  dpi = WindowDpi(mainWindow);
  if (dpi != kBaseDpi) {
    int width = ScaleForDpi(desc.width, dpi), height = ScaleForDpi(desc.height, dpi);
    SetWindowPos(mainWindow, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ScaleImages();
  SendMessageA(mainWindow, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  for (int i = 0; i < desc.controlCount; ++i) {
    made[i] = false;
    handles[i] = nullptr;
    const ControlDesc& c = desc.controls[i];
    places[i] = RECT{c.left, c.top, c.width, c.height};
  }
  // What the first picture shows comes first; the pages that wait outside
  // the window, hidden controls and 安装 under 下一步 follow right after it
  // is on the screen, before the loop takes any input.
  MakeControls(true);
  onEvent(WindowEvent::Created, -1);
  ShowWindow(mainWindow, SW_SHOW);
  UpdateWindow(mainWindow);
  SetForegroundWindow(mainWindow);
  SetFocus(mainWindow);
  PostToWindowThread(MakeRemainingControls, nullptr);
  return true;
}

int MessageBoxOverWindow(const char* text, const char* caption, uint32_t style) {
  if (!OnWindowThread() || !mainWindow || !IsWindow(mainWindow)) {
    return MessageBoxNoOwner(text, caption, style);
  }
  return MessageBoxA(mainWindow, text, caption, OwnedBoxStyle(style));
}

bool WindowInForeground() { return mainWindow && GetForegroundWindow() == mainWindow; }

namespace {

void TakeVacantForeground(void*) {
  HWND foreground = GetForegroundWindow();
  if (foreground && IsWindowVisible(foreground)) return;
  SetForegroundWindow(mainWindow);
  SetFocus(mainWindow);
}

}  // namespace

void ReclaimVacantForeground() { PostToWindowThread(TakeVacantForeground, nullptr); }

bool OnWindowThread() { return windowThread != 0 && GetCurrentThreadId() == windowThread; }

bool PostToWindowThread(void (*work)(void*), void* argument) {
  HWND target = mainWindow;
  if (!target || !IsWindow(target)) return false;
  return PostMessageA(target, kRunPosted, reinterpret_cast<WPARAM>(work),
                      reinterpret_cast<LPARAM>(argument)) != 0;
}

bool SendToWindowThread(void (*work)(void*), void* argument) {
  HWND target = mainWindow;
  if (!target || !IsWindow(target)) return false;
  SendMessageA(target, kRunSent, reinterpret_cast<WPARAM>(work), reinterpret_cast<LPARAM>(argument));
  return true;
}

void PlaceControl(int control, int left, int top, int width, int height) {
  places[control] = RECT{left, top, width < 0 ? 0 : width, height};
  if (!handles[control]) return;
  ScaledRect place = ShownPlace(control);
  SetWindowPos(handles[control], nullptr, place.left, place.top, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The gradient stretches over the new width.
  if (DescOf(control).kind == ControlKind::Label) InvalidateRect(handles[control], nullptr, FALSE);
}

void ShowControl(int control, bool visible) {
  EnsureMade(control);
  HWND hwnd = handles[control];
  if (!hwnd) return;
  if (DescOf(control).kind == ControlKind::PictureButton) {
    if (GetCapture() == hwnd) ReleaseCapture();
    buttons[control] = PictureButtonState();  // shown again in the normal state
  }
  // A hidden control that holds the focus would leave the focus nowhere, and
  // keys (Esc) with it: the page's main button takes it over (安装 when 下一步
  // goes), or else the window.
  bool hadFocus = !visible && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()));
  ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  if (hadFocus) {
    FocusStop stops[kMaxControls];
    int order[kMaxControls];
    int count = CollectFocusStops(stops, order);
    int heir = EnterTarget(stops, count, -1);
    SetFocus(heir >= 0 ? handles[order[heir]] : mainWindow);
  }
}

void SetControlText(int control, const char* text) {
  EnsureMade(control);
  HWND hwnd = handles[control];
  if (!hwnd) return;
  SetWindowTextA(hwnd, text);
  if (DescOf(control).kind == ControlKind::TransparentLabel) {
    // The parent beneath first, then the label, so no trace of the old text stays.
    RECT rect;
    GetWindowRect(hwnd, &rect);
    HWND parent = GetParent(hwnd);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

void SetTimerPeriod(int control, int period) {
  if (!mainWindow) return;
  UINT_PTR id = kFirstTimerId + static_cast<UINT_PTR>(control);
  KillTimer(mainWindow, id);
  if (period > 0) SetTimer(mainWindow, id, static_cast<UINT>(period), nullptr);
}

void RequestWindowDestruction() {
  if (mainWindow) PostMessageA(mainWindow, kDestroySelf, 0, 0);
}

int RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    // Esc closes the window from any of its controls, the edit boxes included.
    // Without a focus window keys come as WM_SYSKEYDOWN to the active window;
    // with Alt held (bit 29) it is Windows' window-switching key, not ours.
    bool altHeld = (message.lParam & (1 << 29)) != 0;
    bool keyDown = message.message == WM_KEYDOWN || (message.message == WM_SYSKEYDOWN && !altHeld);
    bool ours = mainWindow && (message.hwnd == mainWindow || IsChild(mainWindow, message.hwnd));
    if (keyDown && message.wParam == VK_ESCAPE && ours) {
      PostMessageA(mainWindow, WM_CLOSE, 0, 0);
      continue;
    }
    if (keyDown && ours && !altHeld && HandleWizardKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

bool LoadResourceData(int id, const unsigned char** data, size_t* size) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_RCDATA));
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded) return false;
  *data = static_cast<const unsigned char*>(LockResource(loaded));
  *size = SizeofResource(nullptr, resource);
  return *data != nullptr;
}

}  // namespace platform
