#include "platform/win32/font.h"

#include "platform/display_scale.h"
#include "platform/win32/drawing.h"

namespace platform {

HFONT CreateDescribedFont(const FontDesc* desc, int dpi) {
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA font;
  ZeroMemory(&font, sizeof(font));
  if (!desc) {
    int system = SystemDpi();
    if (dpi == system || !GetObjectA(stock, sizeof(font), &font)) return stock;
    font.lfHeight = MulDiv(font.lfHeight, dpi, system);
    font.lfWidth = MulDiv(font.lfWidth, dpi, system);
    return CreateFontIndirectA(&font);
  }
  font.lfHeight = ScaleForDpi(desc->height, dpi);
  font.lfWeight = 400;
  font.lfCharSet = GB2312_CHARSET;
  font.lfOutPrecision = 3;
  font.lfClipPrecision = 2;
  font.lfQuality = 1;
  font.lfPitchAndFamily = desc->pitchAndFamily;
  lstrcpynA(font.lfFaceName, desc->face, LF_FACESIZE);
  return CreateFontIndirectA(&font);
}

}  // namespace platform
