// The display's scale: the window is described in pixels of a 96-DPI display
// (100 %) and drawn at the DPI of the monitor it is on.
#pragma once

#include "platform/window.h"

namespace platform {

constexpr int kBaseDpi = 96;

// value96 pixels at 96 DPI in pixels at dpi: value96 * dpi / 96 rounded to the
// nearest integer, halves away from zero (as MulDiv rounds). 96 gives value96.
int ScaleForDpi(int value96, int dpi);

// A font height (LOGFONT's lfHeight, in pixels) of 96 DPI at dpi: scaled and
// rounded toward zero, never up, so that a text takes no more of its box than
// at 96 DPI (boxes round to the nearest pixel) and breaks into the same lines.
int ScaleFontHeight(int height96, int dpi);

// A rectangle as left, top, width and height.
struct ScaledRect {
  int left, top, width, height;
};

// A control's place at 96 DPI at dpi: each of the four values scaled on its
// own, so that a control keeps its size wherever it moves (a page sliding in
// stays one size all the way).
ScaledRect ScaleRect(int left, int top, int width, int height, int dpi);

// Fills *to with image resampled to width x height (bilinear, each pixel
// sampled at its centre; an edge pixel repeats beyond the edge). *to gets
// malloc'ed pixels, which the caller frees. False (*to empty) when image is
// empty, a size is below 1 or memory runs out.
bool ResampleBitmap(const Bitmap& image, int width, int height, Bitmap* to);

}  // namespace platform
