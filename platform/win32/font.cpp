/*
 * Builds a GDI font from a FontDesc at a given DPI, or, without a description, hands back the
 * stock GUI font, copying and scaling it from the system DPI when the DPIs differ.
 */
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
    // At the system DPI, or when the stock font's LOGFONT cannot be read, the shared stock object
    // itself is returned.
    if (dpi == system || !GetObjectA(stock, sizeof(font), &font)) return stock;
    // Rounded toward zero, as ScaleFontHeight rounds.
    font.lfHeight = static_cast<LONG>(static_cast<long long>(font.lfHeight) * dpi / system);
    font.lfWidth = static_cast<LONG>(static_cast<long long>(font.lfWidth) * dpi / system);
    return CreateFontIndirectA(&font);
  }
  font.lfHeight = ScaleFontHeight(desc->height, dpi);
  font.lfWeight = 400;
  font.lfCharSet = GB2312_CHARSET;
  font.lfOutPrecision = 3;
  font.lfClipPrecision = 2;
  font.lfQuality = 1;
  font.lfPitchAndFamily = desc->pitchAndFamily;
  // lstrcpynA copies at most LF_FACESIZE-1 bytes and always terminates the name.
  lstrcpynA(font.lfFaceName, desc->face, LF_FACESIZE);
  return CreateFontIndirectA(&font);
}

}  // namespace platform
