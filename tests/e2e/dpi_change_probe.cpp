// The wizard as it starts, told by Windows that its DPI changed (as when the
// window is moved to a monitor of another scale): a watcher thread sends
// WM_DPICHANGED for 144, 120, 192 and 96 DPI and, after each, checks that the
// window takes the suggested place at its scaled size, that every control
// lies at its 96-DPI place scaled and that every described font is scaled.
// It writes what it found to C:\dpi-probe.txt, ending with a line "done",
// and leaves the window at 144 DPI for the script's screenshot.
#include <windows.h>

#include <stdio.h>

#include "app/wizard_state.h"
#include "platform/display_scale.h"
#include "platform/window.h"
#include "ui/controls.h"
#include "ui/window_layer.h"
#include "ui/window_layout.h"

namespace {

FILE* out = nullptr;
int failures = 0;

void Fail(const char* what, int index, int dpi, long got, long want) {
  fprintf(out, "FAILED: %s of control %d at %d DPI: %ld, expected %ld\n", what, index, dpi, got, want);
  ++failures;
}

// Checks the window and its controls against the 96-DPI layout at dpi, the
// window's top-left corner at left, top: each control where the window
// layer has it now (its described height), each described font scaled.
void CheckLayout(HWND window, int dpi, int left, int top) {
  RECT outer;
  GetWindowRect(window, &outer);
  if (outer.left != left) Fail("window left", -1, dpi, outer.left, left);
  if (outer.top != top) Fail("window top", -1, dpi, outer.top, top);
  if (outer.right - outer.left != platform::ScaleForDpi(kWizardWidth, dpi)) {
    Fail("window width", -1, dpi, outer.right - outer.left, platform::ScaleForDpi(kWizardWidth, dpi));
  }
  if (outer.bottom - outer.top != platform::ScaleForDpi(kWizardHeight, dpi)) {
    Fail("window height", -1, dpi, outer.bottom - outer.top, platform::ScaleForDpi(kWizardHeight, dpi));
  }
  static platform::Bitmap noImages[kImageSlotCount];
  platform::ControlDesc controls[kControlCount];
  DescribeWizardControls(controls, "", "", noImages);
  int placed = 0, fonts = 0;
  for (int i = 0; i < kControlCount; ++i) {
    const platform::ControlDesc& desc = controls[i];
    HWND parent = desc.parent == platform::kNoParent ? window : GetDlgItem(window, 100 + desc.parent);
    HWND control = parent ? GetDlgItem(parent, 100 + i) : nullptr;
    if (!control) continue;
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    Control c = static_cast<Control>(i);
    platform::ScaledRect want = platform::ScaleRect(GetControlProperty(c, ControlProperty::Left),
                                                    GetControlProperty(c, ControlProperty::Top),
                                                    GetControlProperty(c, ControlProperty::Width),
                                                    desc.height, dpi);
    if (rect.left != want.left) Fail("left", i, dpi, rect.left, want.left);
    if (rect.top != want.top) Fail("top", i, dpi, rect.top, want.top);
    if (rect.right - rect.left != want.width) Fail("width", i, dpi, rect.right - rect.left, want.width);
    if (rect.bottom - rect.top != want.height) Fail("height", i, dpi, rect.bottom - rect.top, want.height);
    ++placed;
    if (!desc.font) continue;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA logical;
    long height = font && GetObjectA(font, sizeof(logical), &logical) ? logical.lfHeight : 0;
    long wanted = platform::ScaleFontHeight(desc.font->height, dpi);
    if (height != wanted) Fail("font height", i, dpi, height, wanted);
    ++fonts;
  }
  fprintf(out, "%d DPI: %d controls placed, %d fonts\n", dpi, placed, fonts);
}

DWORD WINAPI Watch(void*) {
  HWND window;
  while (!(window = FindWindowA("CorvaneSetupWizard", nullptr))) Sleep(50);
  Sleep(1000);  // the controls the first picture does not show are made by then
  out = fopen("C:\\dpi-probe.txt", "w");
  if (!out) return 1;
  struct Step {
    int dpi, left, top;
  } steps[] = {{120, 40, 30}, {192, 10, 20}, {96, 100, 50}, {144, 265, 249}};
  for (const Step& step : steps) {
    // Windows suggests a rectangle of the window's size at the new DPI.
    RECT suggested = {step.left, step.top, step.left + platform::ScaleForDpi(kWizardWidth, step.dpi),
                      step.top + platform::ScaleForDpi(kWizardHeight, step.dpi)};
    SendMessageA(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    CheckLayout(window, step.dpi, step.left, step.top);
  }
  fprintf(out, "%d failed\ndone\n", failures);
  fclose(out);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
  return RunWizard();
}
