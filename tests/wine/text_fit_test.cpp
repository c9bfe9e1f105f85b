// Every label of the wizard holds its text whole: measured with the drawing
// call the window paints it with (DrawTextA, here with DT_CALCRECT), in the
// label's own font and width, on a screen DC of the Wine prefix. The prefix
// maps 宋体, 黑体 and the stock fonts to a font with the advance widths of a
// Chinese Windows (tests/lib/make-wine-template.sh), so a text that fits here
// fits there. Each text is measured at 100, 125, 150 and 200 % display scale,
// in the font and the box the window makes at that DPI.
#include <windows.h>

#include <initializer_list>

#include "app/uninstaller.h"
#include "common/text.h"
#include "install/install_sequence.h"
#include "platform/display_scale.h"
#include "platform/progress_window.h"
#include "platform/win32/font.h"
#include "platform/window.h"
#include "tests/wine/check.h"
#include "uninstall/uninstall_sequence.h"
#include "ui/controls.h"
#include "ui/resources.h"
#include "ui/window_layout.h"

namespace {

// The display scales every text is measured at: 100, 125, 150 and 200 %.
const int kDpis[] = {96, 120, 144, 192};

// The text of an RCDATA resource of the program, as the window layer reads it.
Text ResourceText(int id) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (!platform::LoadResourceData(id, &data, &size)) return Text();
  return Text(reinterpret_cast<const char*>(data), size);
}

// The room TEXT takes when the label DESC paints it at DPI, as the window
// paints it, in a box of BOX; FACE gets the font's face, LINES the number of
// lines it is drawn in. A single line is
// measured to its last ink: the blank right side of its last character (a
// full-width colon's, say) may overhang the label's edge without cutting the
// character.
SIZE Measure(const platform::ControlDesc& desc, int dpi, const platform::ScaledRect& box, const char* text,
             char (&face)[LF_FACESIZE], int* lines) {
  HDC dc = GetDC(nullptr);
  HFONT font = platform::CreateDescribedFont(desc.font, dpi);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextFaceA(dc, sizeof(face), face);
  RECT need = {0, 0, box.width, box.height};
  UINT format = DT_CALCRECT | DT_NOCLIP | DT_LEFT |
                (desc.wordWrap ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
  DrawTextA(dc, text, -1, &need, format);
  SIZE size = {need.right - need.left, need.bottom - need.top};
  TEXTMETRICA metrics;
  *lines = GetTextMetricsA(dc, &metrics) && metrics.tmHeight > 0 ? size.cy / metrics.tmHeight : -1;
  wchar_t wide[512];
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512) - 1;
  ABC last;
  if (!desc.wordWrap && length > 0 && GetCharABCWidthsW(dc, wide[length - 1], wide[length - 1], &last) &&
      last.abcC > 0) {
    size.cx -= last.abcC;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size;
}

// Records a failure when TEXT needs more room than label INDEX has at any of
// the display scales, or breaks into other lines than at 96 DPI (the first
// scale measured); prints the measures.
void CheckFits(int index, const platform::ControlDesc& desc, const char* text) {
  int lines96 = -1;
  for (int dpi : kDpis) {
    platform::ScaledRect box = platform::ScaleRect(desc.left, desc.top, desc.width, desc.height, dpi);
    char face[LF_FACESIZE] = "";
    int lines = 0;
    SIZE need = Measure(desc, dpi, box, text, face, &lines);
    if (dpi == platform::kBaseDpi) lines96 = lines;
    char what[512];
    snprintf(what, sizeof(what), "control %d %s at %d DPI (%s, box %dx%d): text needs %ldx%ld in %d lines",
             index, desc.name, dpi, face, box.width, box.height, need.cx, need.cy, lines);
    printf("  %s\n", what);
    if (need.cx > box.width || need.cy > box.height) ReportFailure(__FILE__, __LINE__, what);
    if (lines != lines96) ReportFailure(__FILE__, __LINE__, what);
  }
}

// The em of a label's font at DPI (the character height it asks for) and its
// advance widths of a CJK character and of an ASCII letter, in pixels.
void AdvanceWidths(const platform::FontDesc* desc, int dpi, int* em, int* cjk, int* ascii) {
  HDC dc = GetDC(nullptr);
  HFONT font = platform::CreateDescribedFont(desc, dpi);
  LOGFONTA asked;
  GetObjectA(font, sizeof(asked), &asked);
  *em = asked.lfHeight < 0 ? -asked.lfHeight : asked.lfHeight;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, "安装", 4, &size);
  *cjk = size.cx / 2;
  GetTextExtentPoint32A(dc, "Corvane1", 8, &size);
  *ascii = size.cx / 8;
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

platform::ControlDesc controls[kControlCount];

// The description the window is made from, with the program's own licence and credit texts.
void DescribeControls(Text* licence, Text* credit) {
  static platform::Bitmap noImages[kImageSlotCount];
  *licence = ResourceText(RES_LICENCE);
  *credit = ResourceText(RES_CREDIT);
  DescribeWizardControls(controls, licence->c_str(), credit->c_str(), noImages);
}

}  // namespace

WINE_TEST(EveryLabelWithATextHoldsItWhole) {
  Text licence, credit;
  DescribeControls(&licence, &credit);
  CHECK(!credit.empty());
  int measured = 0;
  for (int i = 0; i < kControlCount; ++i) {
    const platform::ControlDesc& desc = controls[i];
    bool label = desc.kind == platform::ControlKind::TransparentLabel ||
                 desc.kind == platform::ControlKind::Label;
    if (!label || !desc.text || !*desc.text) continue;
    CheckFits(i, desc, desc.text);
    ++measured;
  }
  CHECK(measured > 0);
}

WINE_TEST(TheDiskSpaceValuesFitAtTheirWidest) {
  Text licence, credit;
  DescribeControls(&licence, &credit);
  // The longest texts the path page writes: the most a 32-bit count of
  // kilobytes gives, and the unknown size.
  for (const char* value : {"2097151MB", "-1MB"}) {
    CheckFits(kFreeSpaceValue, controls[kFreeSpaceValue], value);
    CheckFits(kTotalSpaceValue, controls[kTotalSpaceValue], value);
  }
}

WINE_TEST(EveryStatusTextFitsTheStatusLine) {
  // The progress page's status line starts empty; the installation writes
  // these into it, one at a time.
  Text licence, credit;
  DescribeControls(&licence, &credit);
  CHECK(kInstallStatusTextCount > 0);
  for (int i = 0; i < kInstallStatusTextCount; ++i) {
    CheckFits(kStatusLabel, controls[kStatusLabel], kInstallStatusTexts[i]);
  }
}

WINE_TEST(EveryLabelFontHasTheWidthsOfAChineseWindows) {
  // One em for a CJK character, half an em (rounded either way) for ASCII, in
  // each font a label uses; the stock GUI font is 宋体 9 pt there, 12 pixels
  // at 96 DPI, and every font's em grows with the display's scale.
  Text licence, credit;
  DescribeControls(&licence, &credit);
  for (int dpi : kDpis) {
    for (int i = 0; i < kControlCount; ++i) {
      const platform::ControlDesc& desc = controls[i];
      if (desc.kind != platform::ControlKind::TransparentLabel) continue;
      int em = 0, cjk = 0, ascii = 0;
      AdvanceWidths(desc.font, dpi, &em, &cjk, &ascii);
      printf("  control %d at %d DPI: em %d, CJK %d, ASCII %d\n", i, dpi, em, cjk, ascii);
      int em96 = desc.font ? -desc.font->height : 12;
      CHECK(em == -platform::ScaleFontHeight(-em96, dpi));
      CHECK(cjk == em);
      CHECK(ascii == em / 2 || ascii == (em + 1) / 2);
    }
  }
}

WINE_TEST(TheUninstallersProgressTextsFitItsWindow) {
  // The heading and the status line as the progress window draws them: one
  // line each, in its fonts and width.
  platform::ControlDesc heading = {};
  heading.name = "heading";
  heading.kind = platform::ControlKind::TransparentLabel;
  heading.width = platform::kProgressTextWidth;
  heading.height = 24;
  heading.font = &platform::kProgressHeadingFont;
  CheckFits(-1, heading, kRemovalHeading);
  platform::ControlDesc status = heading;
  status.name = "status";
  status.height = 22;
  status.font = &platform::kProgressStatusFont;
  CHECK(kRemovalStepCount > 0);
  for (int i = 0; i < kRemovalStepCount; ++i) CheckFits(-1, status, kRemovalSteps[i].status);
  CheckFits(-1, status, kRemovalDone);
}
