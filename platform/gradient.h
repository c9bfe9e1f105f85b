// The progress bar's horizontal gradient.
#pragma once

#include <stdint.h>

// Colour (0x00BBGGRR) of pixel column x of a bar width pixels wide that runs
// from `from` at its left edge towards `to`: each channel is
// from + trunc(x / width * (to - from)).
uint32_t GradientColour(uint32_t from, uint32_t to, int x, int width);
