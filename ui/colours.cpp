// Colours: the named colours, colour texts and pairs, contrast and wash-out, and brushes.
#include "ui/colours.h"

#include "core/bytes.h"
#include "core/lists.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/numbers.h"
#include "ui/objcache.h"

namespace {

// Converts between colour texts, colour indexes and 24-bit values, and picks the colours and
// brushes that controls are painted with. Texts are resolved through ColorIndex to the named
// table, or read directly as hexadecimal digits. The pair functions cut "foreground;background"
// items out of a comma list and give indexes, which ColorOf and ColorSystem turn into colours with
// their own fallbacks. The name list, the colour table and the contrast table share one order, so
// an entry must be added or moved in all three together.
constexpr StrRef kColourNames =
    "white,blue,green,red,yellow,skyblue,springgreen,salmon,grey,pink,black,lightcyan,lightseagreen,"
    "tigrid"_sr;

constexpr Colour kNamed[kNamedColours] = {
    colourRgb(255, 255, 255), colourRgb(0, 0, 255),     colourRgb(0, 128, 0),   colourRgb(255, 0, 0),
    colourRgb(255, 255, 0),   colourRgb(135, 206, 235), colourRgb(0, 255, 127), colourRgb(250, 128, 114),
    colourRgb(128, 128, 128), colourRgb(255, 192, 203), colourRgb(0, 0, 0),     colourRgb(224, 255, 255),
    colourRgb(32, 178, 170),  colourRgb(224, 224, 255)};

// The values are themselves colour indexes: 10 is black, 0 white and 1 blue. Yellow, index 4, is
// therefore paired with blue, and grey, index 8, with white.
constexpr uint16_t kContrast[kNamedColours] = {10, 0, 0, 0, 1, 10, 10, 10, 0, 10, 0, 10, 10, 10};

constexpr Colour kBlack = colourRgb(0, 0, 0);
constexpr Colour kWhite = colourRgb(255, 255, 255);

// "#" and six hexadecimal digits.
bool isHexColour(StrRef text) {
  // Only the first seven characters are examined; anything after the sixth digit is ignored.
  if (text.len < 7 || text.ptr[0] != '#') return false;
  for (uint16_t i = 1; i <= 6; ++i)
    if (!isHexDigit(text.ptr[i])) return false;
  return true;
}

uint8_t hexPair(StrRef text, uint16_t at) {
  // Relies on isHexColour having checked the digits and the length first.
  return static_cast<uint8_t>(RadixTextToInt(strMake(text.ptr + at, 2), 16));
}

Colour platformColour(int which, Colour standIn) {
  const PlatformOps* ops = platform();
  return ops ? ops->sysColour(which) : standIn;
}

}  // namespace

Colour ColorNamed(uint16_t index) { return index < kNamedColours ? kNamed[index] : kBlack; }

uint16_t ColorIndex(StrRef text) {
  if (strValid(text) || text.len == 0) return kNoColour;
  if (isDigit(text.ptr[0])) {
    int32_t n = strToInt(text);
    // The limit of 0xFFFE keeps a large number from turning into kNoColour: 70000 becomes 65534,
    // which ColorNamed shows as black.
    return static_cast<uint16_t>(n > 0xFFFE ? 0xFFFE : n);
  }
  uint16_t mark = tempMark();
  StrRef lower = strCase(text, caseMode::Lower);
  uint16_t position = strValid(lower) ? 0 : strItemFind(kColourNames, lower, ',');
  tempRelease(mark);
  // Positions count from 1 and 0 means not found, so "Blue" is found at position 2 and gives index
  // 1.
  return position == 0 ? kNoColour : static_cast<uint16_t>(position - 1);
}

Colour ColorFromText(StrRef text) {
  if (strValid(text) || text.len == 0) return kBlack;
  // "#ff8000" gives 255, 128 and 0, stored as 0x0080FF because red takes the low byte.
  if (isHexColour(text)) return colourRgb(hexPair(text, 1), hexPair(text, 3), hexPair(text, 5));
  return ColorNamed(ColorIndex(text));
}

StrRef ColorToText(Colour colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char bytes[6];
  uint8_t channels[3] = {colourRed(colour), colourGreen(colour), colourBlue(colour)};
  for (int i = 0; i < 3; ++i) {
    // The high half of a channel comes first, so 0x0080FF is written as ff8000, which
    // ColorFromText reads back once a "#" is put in front.
    bytes[2 * i] = kDigits[channels[i] >> 4];
    bytes[2 * i + 1] = kDigits[channels[i] & 0xF];
  }
  uint16_t mark = tempMark();
  return tempResult(mark, strMake(bytes, 6));
}

uint16_t ColorContrast(uint16_t background) {
  return background < kNamedColours ? kContrast[background] : kNoColour;
}

Colour ColorWash(Colour colour) {
  int channels[3] = {colourRed(colour), colourGreen(colour), colourBlue(colour)};
  // The mean is taken before the loop overwrites the channels. Pure red has mean 85 and becomes
  // 198, 113, 113.
  int mean = (channels[0] + channels[1] + channels[2]) / 3;
  for (int& c : channels) {
    int washed = (c + mean + 255) / 3;
    int distance = mean > c ? mean - c : c - mean;
    // Near-grey channels that would land in the middle range are lifted to 192: grey 128 washes to
    // 170 and then becomes 192, while white stays at 255.
    if (distance < 8 && washed > 64 && washed < 192) washed = 192;
    c = washed;
  }
  return colourRgb(channels[0], channels[1], channels[2]);
}

ColourPair ColorPair(StrRef list, uint16_t n) {
  ColourPair pair{kNoColour, kNoColour};
  // 0xFFFF is refused because n + 1 would wrap to 0 in 16 bits.
  if (strValid(list) || n == 0xFFFF) return pair;
  StrRef item = strItemSpan(list, ',', static_cast<uint16_t>(n + 1));
  if (strValid(item) || item.len == 0) return pair;
  // For the list "red;white,blue", n = 0 gives 3 and 0, and n = 1 gives 1 with the background
  // unset.
  pair.foreground = ColorIndex(strItemSpan(item, ';', 1));
  pair.background = ColorIndex(strItemSpan(item, ';', 2));
  return pair;
}

RunCode ColorPairsRead(StrRef list, ColourPair pairs[4]) {
  if (RunCode code = strValid(list)) return code == rc::Undefined ? rc::BadInputData : code;
  uint16_t count = strItemCount(list, ',');
  // Checked before the first write, so a refused list leaves the caller's pairs alone.
  if (count > 5) return rc::BadInputData;
  for (uint16_t n = 0; n < 4; ++n) pairs[n] = ColorPair(list, n);
  if (count == 5) {
    ColourPair all = ColorPair(list, 4);
    for (uint16_t n = 0; n < 4; ++n) pairs[n] = all;
  }
  return 0;
}

ColourPair ColorSystemPair(uint16_t kind) { return ColorPair(listGet(list::Environment, 16), kind); }

Colour ColorSystem(uint16_t kind, int part) {
  ColourPair pair = ColorSystemPair(kind);
  uint16_t index = part == 0 ? pair.foreground : pair.background;
  // Foreground and background are decided separately, so a pair with one part set takes the other
  // from the platform. Indexes above 13 count as unset here.
  if (index < kNamedColours) return kNamed[index];
  if (kind == 1 || kind == 2) {
    return part == 0 ? platformColour(syscolour::ButtonText, kBlack)
                     : platformColour(syscolour::ButtonFace, colourRgb(240, 240, 240));
  }
  return part == 0 ? platformColour(syscolour::WindowText, kBlack)
                   : platformColour(syscolour::Window, kWhite);
}

Colour ColorOf(uint16_t index, uint16_t kind, int part, ColourFallback fallback) {
  Colour colour;
  if (index < kNamedColours) {
    colour = kNamed[index];
  } else if (fallback != nullptr) {
    // The wash bit is removed first, so kind 0x101 reaches the fallback as 1. Washing comes last
    // and so covers fallback colours too.
    colour = fallback(kind & 0xFF, part);
  } else {
    colour = part == 0 ? kBlack : kWhite;
  }
  return (kind & kWashed) ? ColorWash(colour) : colour;
}

GdiHandle BrushOf(Colour colour) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return nullptr;
  // Without the mask, stray high bits would give the same colour several cache entries. Later
  // calls get the same handle back, so callers must not delete it.
  colour &= 0xFFFFFF;
  if (GdiHandle found = cacheFind(cachekind::Brush, colour)) return found;
  return cacheStore(cachekind::Brush, colour, ops->createBrush(colour));
}
