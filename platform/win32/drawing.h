// Drawing that the wizard's window and the uninstaller's progress window share.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace platform {

// Fills width x height pixels at left, top of dc with the bar's horizontal
// gradient from `from` towards `to` (0x00BBGGRR) as it runs over span pixels:
// column x has GradientColour(from, to, x, span). Nothing when width <= 0.
void DrawGradient(HDC dc, int left, int top, int width, int height, uint32_t from, uint32_t to, int span);

}  // namespace platform
