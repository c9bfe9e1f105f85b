// How the window draws and reacts: the bar's gradient, picture buttons, and
// the decoding of the wizard's images.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/gradient.h"
#include "ui/jpeg.h"
#include "platform/picture_button.h"
#include "ui/window_layout.h"

namespace {

using platform::Rgb;

// Checks the platform drawing and input helpers against fixed tables, each table run in a loop
// with the row or case named in failure messages. The colour of each column of the bar's gradient
// is compared with expected values. Scripted mouse events are replayed through the picture
// button's handlers, and the final face, capture flag and click count are compared. The image
// assets are read from the source tree and decoded to the sizes listed in the tests, and damaged
// copies are decoded to check that failure leaves the bitmap untouched. The licence and credit
// texts are checked for size, first line and CRLF line count.
TEST(Gradient, EachColumnIsTheLeftColourPlusTheTruncatedShare) {
  struct Row {
    int x, width;
    uint32_t colour;
  } rows[] = {
      {0, 250, Rgb(144, 0, 255)},  {125, 250, Rgb(120, 0, 222)}, {249, 250, Rgb(96, 0, 190)},
      {0, 35, Rgb(144, 0, 255)},   {34, 35, Rgb(97, 0, 191)},    {17, 35, Rgb(121, 0, 223)},
      {0, 1, Rgb(144, 0, 255)},    {1, 2, Rgb(120, 0, 222)},
  };
  for (const Row& row : rows) {
    // Each channel is the left value plus the difference times x over width, truncated toward
    // zero. In the rising example, 10 * 2 / 3 = 6.67, which gives 6.
    EXPECT_EQ(GradientColour(kBarColourLeft, kBarColourRight, row.x, row.width), row.colour)
        << row.x << " of " << row.width;
  }
  // Rising channels truncate toward zero as well.
  EXPECT_EQ(GradientColour(Rgb(0, 0, 0), Rgb(10, 10, 10), 2, 3), Rgb(6, 6, 6));
}

// One mouse event for a button.
struct Step {
  enum Kind { Move, Down, Up, Lost } kind;
  bool inside;
  bool leftHeld;
};

struct Outcome {
  ButtonFace face;
  bool captured;
  int clicks;
};

// Each replay starts from a fresh default PictureButtonState, so cases do not leak into one
// another. Only the state's final face and capture flag are returned, plus the number of reactions
// that reported a click.
Outcome Play(const std::vector<Step>& steps) {
  PictureButtonState state;
  int clicks = 0;
  for (const Step& step : steps) {
    ButtonReaction r;
    switch (step.kind) {
      case Step::Move: r = ButtonMouseMoved(&state, step.inside, step.leftHeld); break;
      case Step::Down: r = ButtonLeftDown(&state, step.inside); break;
      case Step::Up: r = ButtonLeftUp(&state, step.inside); break;
      case Step::Lost: r = ButtonCaptureLost(&state); break;
    }
    clicks += r.clicked ? 1 : 0;
    // A single reaction must never ask to both take and release the mouse capture.
    EXPECT_FALSE(r.capture && r.release);
  }
  return Outcome{state.face, state.captured, clicks};
}

// A button pressed and dragged outside keeps the capture but shows Normal. The later release
// counts as a click only if it happens inside. Once capture is lost, or the press began outside,
// no release clicks.
TEST(PictureButton, ClicksOnlyOnAReleaseInsideWhileItHoldsTheMouse) {
  const Step enter{Step::Move, true, false}, leave{Step::Move, false, false};
  const Step down{Step::Down, true, false}, upInside{Step::Up, true, false};
  const Step upOutside{Step::Up, false, false};
  const Step dragOut{Step::Move, false, true}, dragIn{Step::Move, true, true};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Outcome outcome;
  } cases[] = {
      {"hover", {enter}, {ButtonFace::Hover, true, 0}},
      {"hover and leave", {enter, leave}, {ButtonFace::Normal, false, 0}},
      {"press", {enter, down}, {ButtonFace::Pressed, true, 0}},
      {"click", {enter, down, upInside}, {ButtonFace::Normal, true, 1}},
      {"hover again after a click", {enter, down, upInside, enter}, {ButtonFace::Hover, true, 1}},
      {"press, drag out, release outside", {enter, down, dragOut, upOutside},
       {ButtonFace::Normal, false, 0}},
      {"press, drag out and back, release", {enter, down, dragOut, dragIn, upInside},
       {ButtonFace::Normal, true, 1}},
      {"keeps the mouse while pressed outside", {enter, down, dragOut},
       {ButtonFace::Normal, true, 0}},
      {"enter with the button held, release", {dragIn, upInside}, {ButtonFace::Normal, true, 1}},
      {"capture taken away", {enter, down, {Step::Lost, false, false}, upInside},
       {ButtonFace::Normal, false, 0}},
      {"press elsewhere while hovering", {enter, {Step::Down, false, false}, upInside},
       {ButtonFace::Normal, false, 0}},
  };
  for (const Case& c : cases) {
    Outcome o = Play(c.steps);
    EXPECT_EQ(o.face, c.outcome.face) << c.name;
    EXPECT_EQ(o.captured, c.outcome.captured) << c.name;
    EXPECT_EQ(o.clicks, c.outcome.clicks) << c.name;
  }
}

// A missing or unreadable file leaves the stream failed, and the iterator range is then empty.
// Callers therefore see an empty string rather than an error.
std::string ReadAsset(const char* name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Images, EveryAssetDecodesAtTheSizeOfItsControl) {
  struct Row {
    const char* file;
    int width, height;
  } rows[] = {
      {"background.jpg", 500, 350}, {"finish.jpg", 250, 70},   {"finish_hover.jpg", 250, 70},
      {"browse.jpg", 50, 22},       {"browse_hover.jpg", 50, 22}, {"next.jpg", 110, 40},
      {"next_hover.jpg", 110, 40},  {"close.jpg", 24, 24},     {"close_hover.jpg", 24, 24},
      {"install.jpg", 110, 40},     {"install_hover.jpg", 110, 40},
  };
  for (const Row& row : rows) {
    std::string data = ReadAsset(row.file);
    // Stops this test at the first missing asset, before it is passed to the decoder.
    ASSERT_FALSE(data.empty()) << row.file;
    platform::Bitmap bitmap;
    ASSERT_TRUE(DecodeJpeg(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &bitmap))
        << row.file;
    EXPECT_EQ(bitmap.width, row.width) << row.file;
    EXPECT_EQ(bitmap.height, row.height) << row.file;
    // The decoded pixel buffer belongs to the caller and is released with free.
    free(bitmap.pixels);
  }
}

TEST(Images, ADamagedImageIsMissingInsteadOfEndingTheProgram) {
  std::string data = ReadAsset("next.jpg");
  // Each damaged input is a prefix of a real JPEG of the given length, followed by 64 filler
  // bytes. A prefix of 0 therefore gives the filler alone.
  for (size_t keep : {size_t{0}, size_t{2}, size_t{100}, data.size() / 2}) {
    std::string cut = data.substr(0, keep);
    cut += std::string(64, '\x5a');
    platform::Bitmap bitmap;
    // The sentinel width shows whether a failed decode wrote anything into the bitmap.
    bitmap.width = -7;
    bool decoded = DecodeJpeg(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), &bitmap);
    if (!decoded) {
      EXPECT_EQ(bitmap.width, -7) << keep;
      EXPECT_EQ(bitmap.pixels, nullptr) << keep;
    } else {
      free(bitmap.pixels);  // libjpeg may fill a truncated tail with grey: still no crash
    }
    // Prefixes shorter than 100 bytes must be rejected. Longer prefixes may either decode or fail.
    EXPECT_TRUE(keep >= 100 || !decoded) << keep;
  }
}

TEST(Texts, TheLicenceAndCreditHaveTheirShape) {
  std::string licence = ReadAsset("licence.txt");
  // The exact byte count catches changes in encoding or line endings.
  EXPECT_EQ(licence.size(), 2817u);
  EXPECT_EQ(licence.rfind("用户许可协议:\r\n", 0), 0u);
  size_t lines = 1;
  // Each search resumes two bytes past the previous CRLF. The count is separators plus one, so 44
  // CRLFs give 45 lines.
  for (size_t at = licence.find("\r\n"); at != std::string::npos; at = licence.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 45u);
  EXPECT_NE(licence.substr(licence.size() - 2), "\r\n");
  std::string credit = ReadAsset("credit.txt");
  // The first and last CRLF are at the same position, and the next line requires that one exists.
  // Together they mean the credit has exactly two lines.
  EXPECT_EQ(credit.find("\r\n"), credit.rfind("\r\n"));
  EXPECT_NE(credit.find("\r\n"), std::string::npos);
}

}  // namespace
