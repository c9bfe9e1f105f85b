// The window system: the wizard's one window, its child controls, timers and
// the message loop. The window layer (ui/window_layer.h) describes what to
// create and keeps the controls' properties; these functions only carry that
// out on the screen. Controls are named by their index in the description.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

enum class ControlKind {
  ShapeBox,          // a filled rectangle
  TransparentLabel,  // text drawn over whatever lies beneath
  EditBox,           // the standard EDIT control, read-only here
  PictureBox,        // a filled rectangle
  Label,             // paints a background (a gradient here) and a text
  PictureButton,     // shows an image by state, reports clicks
  Timer,             // never shown; raises a periodic event
  ZipComponent,      // never shown
};

// A decoded image: 32-bit BGRX pixels, top row first.
struct Bitmap {
  int width = 0;
  int height = 0;
  uint32_t* pixels = nullptr;
};

// The LOGFONTA fields that differ between the wizard's fonts; the others are
// weight 400, GB2312_CHARSET, output precision 3, clip precision 2, quality 1.
struct FontDesc {
  int height;
  uint8_t pitchAndFamily;
  const char* face;
};

constexpr int kNoParent = -1;       // a control placed on the window itself
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Colours are 0x00BBGGRR, as COLORREF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct ControlDesc {
  const char* name;
  ControlKind kind;
  int parent;  // index of the parent control, or kNoParent
  int left, top, width, height;
  bool shown;                // visible at start
  const char* text;          // initial text, or null
  const FontDesc* font;      // null: DEFAULT_GUI_FONT
  uint32_t textColour;       // kNoColour: the system's
  uint32_t backColour;       // fill of boxes, background of edit boxes
  uint32_t gradientLeft;     // labels: the background gradient's colours at the
  uint32_t gradientRight;    // left edge and towards the right edge
  bool wordWrap;             // transparent labels
  bool multiLine;            // edit boxes: multi-line with a vertical scroll bar and a border;
                             // else single line with a thin sunken edge
  const Bitmap* normalImage;  // picture buttons
  const Bitmap* hoverImage;
  int tabOrder;               // > 0: Tab reaches it, in this order; 0: never
  bool defaultButton;         // a page's main button: Enter presses it
};

struct WindowDesc {
  const char* className;
  const char* title;
  int width, height;
  const Bitmap* background;
  const ControlDesc* controls;
  int controlCount;
};

// What the window reports to the window layer.
enum class WindowEvent {
  Clicked,      // a picture button was clicked
  TimerTick,    // a timer expired
  Created,      // the window and all controls exist; raised once, before it is shown
};
using EventHandler = void (*)(WindowEvent event, int control);

// The controls and images that desc points to must live as long as the
// window. Creates the window hidden and centred, every control hidden at its place in
// z-order, shows the controls marked shown, raises Created, then shows the
// window. False (nothing shown) when the window cannot be created.
bool CreateWizardWindow(const WindowDesc& desc, EventHandler handler);

// True when the calling thread is the window's thread.
bool OnWindowThread();

// Hands work to the window's thread without waiting for it. False when the
// window no longer exists.
bool PostToWindowThread(void (*work)(void* argument), void* argument);

// Runs work on the window's thread and waits until it has returned. False
// (nothing run) when the window no longer exists.
bool SendToWindowThread(void (*work)(void* argument), void* argument);

// Moves and sizes a control within its parent's client area.
void PlaceControl(int control, int left, int top, int width, int height);

// Shows or hides a control without activating it.
void ShowControl(int control, bool visible);

// Replaces the text of an edit box or label and repaints it; a transparent
// label first has its parent repainted beneath it.
void SetControlText(int control, const char* text);

// Starts a timer with period milliseconds, or stops it (0).
void SetTimerPeriod(int control, int period);

// True when the wizard's window is the foreground window. From any thread.
bool WindowInForeground();

// Gives the wizard's window the foreground and the keyboard focus back when
// no window is in the foreground any more (the one that was, such as the
// console of a program that ran, has gone); a window the user went to keeps
// it. From any thread: carried out on the window's thread.
void ReclaimVacantForeground();

// Asks the window to destroy itself once the current handler has returned.
void RequestWindowDestruction();

// Runs the message loop until the window has been destroyed; returns the
// quit message's exit code. Esc anywhere in the window closes it; Tab and
// Shift+Tab move the focus between the controls with a tab order that are
// shown, uncovered and inside the window (from the first Tab on, the focused
// picture button shows a focus mark); Space presses the focused picture
// button, Enter the focused one or else the page's main button.
int RunMessageLoop();

// Loads the application resource (RCDATA) with the given id: its bytes stay
// in the program image. False when there is none.
bool LoadResourceData(int id, const unsigned char** data, size_t* size);

}  // namespace platform
