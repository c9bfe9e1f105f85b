/*
 * Blends two 0x00BBGGRR colours channel by channel. For example, with from 0, to 0xFF, x 1 and
 * width 4, red is 0 + trunc(0.25 × 255) = 63.
 */
#include "platform/gradient.h"

uint32_t GradientColour(uint32_t from, uint32_t to, int x, int width) {
  double f = static_cast<double>(x) / width;
  uint32_t colour = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int c0 = static_cast<int>((from >> shift) & 0xFF);
    int c1 = static_cast<int>((to >> shift) & 0xFF);
    int channel = c0 + static_cast<int>(f * (c1 - c0));  // truncates toward zero
    colour |= static_cast<uint32_t>(channel) << shift;
  }
  return colour;
}
