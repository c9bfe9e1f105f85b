#include "platform/win32/font.h"

namespace platform {

HFONT CreateDescribedFont(const FontDesc* desc) {
  if (!desc) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA font;
  ZeroMemory(&font, sizeof(font));
  font.lfHeight = desc->height;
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
