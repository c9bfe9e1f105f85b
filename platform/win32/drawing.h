// Drawing that the wizard's window and the uninstaller's progress window share.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace platform {

// The DPI of the screen as a whole (the system's, which stock fonts are made
// for): 96 at 100 %.
int SystemDpi();

// The DPI of the monitor hwnd is on, as the window should draw at it:
// GetDpiForWindow where Windows has it, else the system's DPI.
int WindowDpi(HWND hwnd);

// Fills width x height pixels at left, top of dc with the bar's horizontal
// gradient from `from` towards `to` (0x00BBGGRR) as it runs over span pixels:
// column x has GradientColour(from, to, x, span). Nothing when width <= 0.
void DrawGradient(HDC dc, int left, int top, int width, int height, uint32_t from, uint32_t to, int span);

}  // namespace platform
