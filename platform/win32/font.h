// The wizard's fonts as GDI objects, for the window and for the tests that
// measure what the window draws.
#pragma once

#include <windows.h>

#include "platform/window.h"

namespace platform {

// Creates the font DESC describes (weight 400, GB2312_CHARSET, output
// precision 3, clip precision 2, quality 1) with its height scaled from 96
// DPI to dpi (ScaleFontHeight); without DESC, the stock GUI font, itself at
// the system's DPI and a copy of it scaled from there (rounded alike) at any
// other DPI. DeleteObject frees either (the stock font stays).
HFONT CreateDescribedFont(const FontDesc* desc, int dpi);

}  // namespace platform
