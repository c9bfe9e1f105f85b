/*
 * Turns 96-DPI measurements into pixels at a monitor's DPI and resamples 32-bit bitmaps to a new
 * size. ResampleBitmap works out each output column's sampling tap once, takes each row's tap as
 * it goes, and blends four source pixels per output pixel.
 */
#include "platform/display_scale.h"

#include <stdint.h>
#include <stdlib.h>

namespace platform {

int ScaleForDpi(int value96, int dpi) {
  int64_t product = static_cast<int64_t>(value96) * dpi;
  int64_t half = kBaseDpi / 2;
  // Rounds halves away from zero on both signs: 3 at 144 DPI is 432/96 = 4.5, which gives 5, and
  // -3 gives -5.
  int64_t rounded = product >= 0 ? (product + half) / kBaseDpi : -((-product + half) / kBaseDpi);
  return static_cast<int>(rounded);
}

int ScaleFontHeight(int height96, int dpi) {
  // Division truncates toward zero: 13 at 144 DPI is 19.5, which gives 19, and a negative lfHeight
  // of -13 gives -19.
  return static_cast<int>(static_cast<int64_t>(height96) * dpi / kBaseDpi);
}

ScaledRect ScaleRect(int left, int top, int width, int height, int dpi) {
  return ScaledRect{ScaleForDpi(left, dpi), ScaleForDpi(top, dpi), ScaleForDpi(width, dpi),
                    ScaleForDpi(height, dpi)};
}

namespace {

// Where pixel i of a row or column n pixels long samples a source of size
// pixels: the source pixel at or left of the sample, its right neighbour and
// the neighbour's weight in 1/256 steps.
struct Tap {
  int first, second, weight;
};

Tap TapFor(int i, int n, int size) {
  // The centre of pixel i, (i + 0.5) * size / n - 0.5, in 1/256 of a source pixel.
  int64_t at = ((2 * static_cast<int64_t>(i) + 1) * size * 256) / (2 * static_cast<int64_t>(n)) - 128;
  // When enlarging, the first samples fall left of pixel 0's centre; clamping makes the edge pixel
  // repeat.
  if (at < 0) at = 0;
  int first = static_cast<int>(at >> 8);
  int weight = static_cast<int>(at & 255);
  // Past the last centre the right edge repeats instead of reading beyond the row.
  if (first >= size - 1) return Tap{size - 1, size - 1, 0};
  return Tap{first, first + 1, weight};
}

uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    int ca = static_cast<int>((a >> shift) & 0xFF);
    int cb = static_cast<int>((b >> shift) & 0xFF);
    // Each of the four bytes, alpha included, is blended; +128 rounds, and weight 0 returns a
    // unchanged.
    int c = (ca * (256 - weight) + cb * weight + 128) >> 8;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

}  // namespace

bool ResampleBitmap(const Bitmap& image, int width, int height, Bitmap* to) {
  *to = Bitmap();
  if (!image.pixels || image.width < 1 || image.height < 1 || width < 1 || height < 1) return false;
  uint32_t* pixels = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * static_cast<size_t>(width) * height));
  Tap* columns = static_cast<Tap*>(malloc(sizeof(Tap) * width));
  if (!pixels || !columns) {
    free(pixels);
    free(columns);
    return false;
  }
  // Column taps depend only on x, so they are computed once for all rows.
  for (int x = 0; x < width; ++x) columns[x] = TapFor(x, width, image.width);
  for (int y = 0; y < height; ++y) {
    Tap row = TapFor(y, height, image.height);
    const uint32_t* upper = image.pixels + static_cast<size_t>(row.first) * image.width;
    const uint32_t* lower = image.pixels + static_cast<size_t>(row.second) * image.width;
    uint32_t* out = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const Tap& c = columns[x];
      uint32_t top = Blend(upper[c.first], upper[c.second], c.weight);
      uint32_t bottom = Blend(lower[c.first], lower[c.second], c.weight);
      out[x] = Blend(top, bottom, row.weight);
    }
  }
  free(columns);
  to->width = width;
  to->height = height;
  to->pixels = pixels;
  return true;
}

}  // namespace platform
