// Fonts: the known faces, the screen font record and its cell size, and platform fonts.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/platform/platform.h"

namespace fontstyle {
constexpr uint8_t Underline = 1, Italic = 2, Bold = 4, Light = 0x20, Extra = 0x40;
}  // namespace fontstyle

// The screen font as the cell geometry sees it.
struct FontRecord {
  uint16_t height;
  uint16_t width;
  uint8_t style;  // fontstyle bits
  uint8_t face;   // position in the face list, 0 for another face
  uint16_t cellWidth;
  uint16_t cellHeight;
};

constexpr uint16_t kFaceCount = 11;

// Face name of a position (1 to 11); empty for 0 or beyond. Points at
// constant data; nothing pushed.
StrRef FontFaceName(uint16_t position);
// Position of a face name (exact, case-sensitive), 0 when absent.
uint16_t FontFacePosition(StrRef face);
// The width allowance of a face position, in percent of the height.
uint16_t FontAllowance(uint16_t position);
// The weight that style flags ask for (200, 300, 400, 700 or 900).
uint16_t FontWeight(uint8_t style);
// The record of a platform font description: bold from weight 700, the face
// position, and the cell size from height, width and the face's allowance.
FontRecord FontRecordOf(int32_t height, int32_t width, int32_t weight, StrRef face);
// The record of the platform's fixed font; height and width 0xFFFF, style
// 0xFF and a cell of 0 by 0 when it cannot be read (or there is no backend).
FontRecord FontOemRecord();

// A platform font from the object cache: height, width, the weight of the
// flags, italic (2), underline (1), the face of the position in the high byte
// of `styleAndFace`. nullptr when it cannot be made.
GdiHandle FontCreate(uint16_t height, uint16_t width, uint16_t styleAndFace);

// The selected screen font, or nullptr: none is ever selected here, so the
// cell size comes from the platform's fixed font.
const FontRecord* ScreenFont();
