// The wizard's fonts as GDI objects, for the window and for the tests that
// measure what the window draws.
#pragma once

#include <windows.h>

#include "platform/window.h"

namespace platform {

// Creates the font DESC describes (weight 400, GB2312_CHARSET, output
// precision 3, clip precision 2, quality 1); without DESC, the stock GUI font.
HFONT CreateDescribedFont(const FontDesc* desc);

}  // namespace platform
