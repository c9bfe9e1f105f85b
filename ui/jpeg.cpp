/*
 * Decodes an in-memory JPEG with libjpeg into a malloc'ed array of 32-bit words, one per pixel,
 * rows from the top and red in bits 16 to 23. Every libjpeg error, and a failed allocation, jumps
 * back through longjmp to one cleanup branch that frees the partial buffers and returns false
 * without touching the bitmap. On success the bitmap takes over the pixel buffer.
 */
#include "ui/jpeg.h"

#include <setjmp.h>
#include <stdio.h>  // jpeglib.h needs FILE
#include <stdlib.h>

#include <jpeglib.h>

namespace {

// libjpeg's default error handler ends the process; ours returns to the
// decoder through longjmp so that a damaged image only goes missing.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
};

void OnJpegError(j_common_ptr info) {
  // The cast holds because base is ErrorManager's first member, so the pointer libjpeg holds to
  // base also points to the whole struct.
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// Drops libjpeg's warnings and trace messages instead of printing them.
void IgnoreJpegMessage(j_common_ptr, int) {}

}  // namespace

bool DecodeJpeg(const unsigned char* data, size_t size, platform::Bitmap* bitmap) {
  if (!data || size == 0) return false;
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = IgnoreJpegMessage;
  // Written after setjmp and read after a longjmp, so volatile.
  uint32_t* volatile pixels = nullptr;
  unsigned char* volatile row = nullptr;
  // Returns 0 on the first pass; nonzero after a longjmp.
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    free(pixels);
    free(row);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // RGB output gives three samples per pixel for both grayscale and colour input, which the
  // indexing by 3 * x below relies on.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  pixels = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * width * height));
  row = static_cast<unsigned char*>(malloc(3u * width));
  if (!pixels || !row) longjmp(errors.escape, 1);
  while (info.output_scanline < info.output_height) {
    // Read before jpeg_read_scanlines advances output_scanline.
    int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* out = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const unsigned char* rgb = row + 3 * x;
      // For example, rgb (255, 128, 0) gives 0x00FF8000.
      out[x] = (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  free(row);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->pixels = pixels;
  return true;
}
