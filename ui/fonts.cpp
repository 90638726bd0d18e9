// Fonts: the known faces, the screen font record and its cell size, and platform fonts.
#include "ui/fonts.h"

#include <cstring>

#include "core/stritems.h"
#include "ui/objcache.h"

namespace {

// Translates between face names, list positions, style flags and platform font descriptions. The
// position of a face in one constant list ties the parts together: it selects the width allowance,
// goes into the FontRecord and names the face when FontCreate builds a font. FontOemRecord
// measures the platform's fixed font through FontRecordOf, while FontCreate asks the object cache
// before it makes a font.
constexpr StrRef kFaces =
    "Terminal,Lucida Console,Courier New,Consolas,Lucida Sans Typewriter,Dejavu Sans Mono,System,Arial,"
    "Tahoma,Times New Roman,Verdana"_sr;

// Indexed by face position, so the order must follow kFaces; entry 0 serves faces outside the
// list.
constexpr uint16_t kAllowance[kFaceCount + 1] = {5, 5, 6, 6, 7, 5, 8, 7, 15, 15, 16, 20};

}  // namespace

StrRef FontFaceName(uint16_t position) {
  if (position == 0 || position > kFaceCount) return kEmpty;
  return strItemSpan(kFaces, ',', position);
}

uint16_t FontFacePosition(StrRef face) {
  if (strValid(face) || face.len == 0) return 0;
  return strItemFind(kFaces, face, ',');
}

uint16_t FontAllowance(uint16_t position) {
  return position <= kFaceCount ? kAllowance[position] : kAllowance[0];
}

uint16_t FontWeight(uint8_t style) {
  bool light = style & fontstyle::Light, extra = style & fontstyle::Extra, bold = style & fontstyle::Bold;
  // Light wins over Bold, and Extra without either leaves the weight at 400.
  if (light) return extra ? 200 : 300;
  if (!bold) return 400;
  return extra ? 900 : 700;
}

FontRecord FontRecordOf(int32_t height, int32_t width, int32_t weight, StrRef face) {
  FontRecord record{};
  record.height = static_cast<uint16_t>(height);
  record.width = static_cast<uint16_t>(width);
  record.style = weight >= 700 ? fontstyle::Bold : 0;
  record.face = static_cast<uint8_t>(FontFacePosition(face));
  // The cell is at least one unit wider than the font: height 16 and width 8 in Consolas (7
  // percent) give extra 1 and a cell width of 9.
  int32_t extra = height * FontAllowance(record.face) / 100;
  record.cellWidth = static_cast<uint16_t>(width + (extra < 1 ? 1 : extra));
  // Small fonts get proportionally more line spacing: height 16 gives lead 7 and a cell of 22,
  // height 24 gives lead 4 and a cell of 27.
  int32_t lead = height <= 20 ? 15 - height / 2 : height / 6;
  record.cellHeight = static_cast<uint16_t>(height + lead - 1);
  return record;
}

FontRecord FontOemRecord() {
  const PlatformOps* ops = platform();
  FontDesc desc{};
  if (ops == nullptr || !ops->oemFixedFont(desc) || desc.height <= 0 || desc.width <= 0)
    return FontRecord{0xFFFF, 0xFFFF, 0xFF, 0, 0, 0};
  // Guarantees an end for strFromText even when the platform filled the whole buffer.
  desc.face[sizeof desc.face - 1] = 0;
  return FontRecordOf(desc.height, desc.width, desc.weight, strFromText(desc.face));
}

GdiHandle FontCreate(uint16_t height, uint16_t width, uint16_t styleAndFace) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return nullptr;
  uint8_t style = styleAndFace & 0xFF;
  uint8_t face = styleAndFace >> 8;
  uint64_t key = ((uint64_t{height} * 256 + width) * 256 + style) * 256 + face;
  if (GdiHandle found = cacheFind(cachekind::Font, key)) return found;
  FontDesc desc{};
  desc.height = height;
  desc.width = width;
  desc.weight = FontWeight(style);
  desc.italic = style & fontstyle::Italic;
  desc.underline = style & fontstyle::Underline;
  StrRef name = FontFaceName(face);
  // Copies no terminator; the zeroed desc supplies the bytes after the name.
  std::memcpy(desc.face, name.ptr, name.len);
  return cacheStore(cachekind::Font, key, ops->createFont(desc));
}

// No part of the system fills a table of screen fonts or selects one.
const FontRecord* ScreenFont() { return nullptr; }
