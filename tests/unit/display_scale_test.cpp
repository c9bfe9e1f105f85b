// The display-scale arithmetic: 96-DPI layout values at the DPI of the
// monitor, and the images resampled to the scaled size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/display_scale.h"
#include "platform/window.h"

namespace {

using platform::Bitmap;
using platform::ResampleBitmap;
using platform::ScaleForDpi;
using platform::ScaledRect;
using platform::ScaleRect;

TEST(DisplayScale, ValuesScaleAndRoundAsMulDiv) {
  struct Row {
    int value96, dpi, expected;
  } rows[] = {
      // 96 DPI changes nothing.
      {500, 96, 500}, {350, 96, 350}, {-244, 96, -244}, {1, 96, 1}, {0, 96, 0},
      // The window at 125, 150 and 200 %.
      {500, 120, 625}, {350, 120, 438}, {500, 144, 750}, {350, 144, 525}, {500, 192, 1000},
      {350, 192, 700},
      // Halves round away from zero, negative values (pages waiting above the
      // window) alike; everything else to the nearest pixel.
      {1, 144, 2}, {3, 144, 5}, {-1, 144, -2}, {-3, 144, -5}, {-22, 120, -28}, {-244, 144, -366},
      {1, 120, 1}, {2, 120, 3}, {-2, 120, -3}, {7, 120, 9}, {-15, 144, -23}, {-19, 120, -24},
      // Other scales: 175 % and a DPI that is not a multiple of 24.
      {24, 168, 42}, {22, 100, 23}, {11, 100, 11},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ScaleForDpi(row.value96, row.dpi), row.expected) << row.value96 << " at " << row.dpi;
  }
}

TEST(DisplayScale, FontHeightsNeverRoundUp) {
  // lfHeight values of the wizard's fonts (negative: the character height).
  // A font rounded up would grow faster than the box around its text, which
  // rounds to the nearest pixel: 19 characters of 15 pixels fill a 285-pixel
  // box, and at 150 % 19 of 23 would not fit in 428.
  struct Row {
    int height96, dpi, expected;
  } rows[] = {
      {-15, 96, -15}, {-16, 96, -16}, {-19, 96, -19}, {-12, 96, -12},
      {-15, 120, -18}, {-16, 120, -20}, {-19, 120, -23}, {-12, 120, -15},
      {-15, 144, -22}, {-16, 144, -24}, {-19, 144, -28}, {-12, 144, -18},
      {-15, 192, -30}, {-19, 192, -38}, {15, 144, 22}, {0, 144, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::ScaleFontHeight(row.height96, row.dpi), row.expected)
        << row.height96 << " at " << row.dpi;
  }
  EXPECT_LE(19 * -platform::ScaleFontHeight(-15, 144), ScaleForDpi(285, 144));
}

TEST(DisplayScale, ARectangleKeepsItsSizeWhereverItIsPlaced) {
  // The progress frame sliding in at 125 %: odd tops, one height.
  for (int top = -22; top <= 0; ++top) {
    ScaledRect r = ScaleRect(117, top, 252, 22, 120);
    EXPECT_EQ(r.left, 146);
    EXPECT_EQ(r.top, ScaleForDpi(top, 120));
    EXPECT_EQ(r.width, 315);
    EXPECT_EQ(r.height, 28) << "at top " << top;
  }
  ScaledRect same = ScaleRect(371, 287, 110, 40, 96);
  EXPECT_EQ(same.left, 371);
  EXPECT_EQ(same.top, 287);
  EXPECT_EQ(same.width, 110);
  EXPECT_EQ(same.height, 40);
}

// A width x height image from a function of the pixel's place.
struct Image {
  Bitmap bitmap;
  Image(int width, int height, uint32_t (*colour)(int x, int y)) {
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bitmap.pixels[y * width + x] = colour(x, y);
  }
  ~Image() { free(bitmap.pixels); }
  uint32_t At(int x, int y) const { return bitmap.pixels[y * bitmap.width + x]; }
};

int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

TEST(DisplayScale, ResamplingToTheSameSizeCopiesEveryPixel) {
  Image source(7, 5, [](int x, int y) { return static_cast<uint32_t>(x * 37 + y * 1000003u); });
  Bitmap out;
  ASSERT_TRUE(ResampleBitmap(source.bitmap, 7, 5, &out));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(out.pixels[y * 7 + x], source.At(x, y)) << x << "," << y;
  free(out.pixels);
}

TEST(DisplayScale, AnEnlargedImageKeepsFlatAreasAndBlendsItsEdges) {
  // Left half black, right half white (blue channel 0 and 255), 4 x 2 pixels,
  // to 150 % and 200 %.
  Image source(4, 2, [](int x, int) { return x < 2 ? 0x000000u : 0xFFFFFFu; });
  struct Row {
    int width;
    int flatBlack, flatWhite;  // columns that keep the source's colour
  } rows[] = {{6, 1, 4}, {8, 2, 5}};
  for (const Row& row : rows) {
    Bitmap out;
    ASSERT_TRUE(ResampleBitmap(source.bitmap, row.width, 3, &out));
    EXPECT_EQ(out.width, row.width);
    EXPECT_EQ(out.height, 3);
    for (int y = 0; y < 3; ++y) {
      const uint32_t* line = out.pixels + y * row.width;
      EXPECT_EQ(line[0], 0u);
      EXPECT_EQ(line[row.flatBlack], 0u);
      EXPECT_EQ(line[row.flatWhite], 0xFFFFFFu);
      EXPECT_EQ(line[row.width - 1], 0xFFFFFFu);
      // The edge is a ramp: darker to lighter, neither black nor white in between.
      int middle = row.width / 2;
      EXPECT_GT(Blue(line[middle - 1]), 0);
      EXPECT_LT(Blue(line[middle - 1]), Blue(line[middle]));
      EXPECT_LT(Blue(line[middle]), 255);
      // Every channel is blended alike (grey stays grey).
      uint32_t p = line[middle];
      EXPECT_EQ(p, (p & 0xFF) * 0x010101u);
    }
    free(out.pixels);
  }
}

TEST(DisplayScale, ResamplingRefusesEmptyImagesAndSizes) {
  Image source(2, 2, [](int, int) { return 0x123456u; });
  Bitmap empty;
  struct Row {
    const Bitmap* image;
    int width, height;
  } rows[] = {{&empty, 4, 4}, {&source.bitmap, 0, 4}, {&source.bitmap, 4, 0}, {&source.bitmap, -3, 3}};
  for (const Row& row : rows) {
    Bitmap out;
    out.width = 99;
    EXPECT_FALSE(ResampleBitmap(*row.image, row.width, row.height, &out));
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(out.width, 0);
  }
}

}  // namespace
