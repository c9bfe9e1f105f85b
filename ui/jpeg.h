// Decoding the wizard's JPEG images into bitmaps.
#pragma once

#include <stddef.h>

#include "platform/window.h"

// Decodes a baseline or progressive JPEG into 32-bit BGRX pixels, top row
// first (malloc'ed, owned by the caller). False, with *bitmap untouched, for
// data that libjpeg cannot decode.
bool DecodeJpeg(const unsigned char* data, size_t size, platform::Bitmap* bitmap);
