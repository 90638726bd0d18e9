// Colours: the named colours, colour texts and pairs, contrast and wash-out, and brushes.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/platform/platform.h"

// A colour is 24 bits: red in the low byte, then green, then blue.
using Colour = uint32_t;
// A colour index: 0 to 13 the named colours; 0xFFFF unset.
constexpr uint16_t kNoColour = 0xFFFF;
constexpr uint16_t kNamedColours = 14;
// A kind that carries this bit asks for the washed-out colour.
constexpr uint16_t kWashed = 0x100;

constexpr Colour colourRgb(uint32_t red, uint32_t green, uint32_t blue) {
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
constexpr uint8_t colourRed(Colour c) { return c & 0xFF; }
constexpr uint8_t colourGreen(Colour c) { return (c >> 8) & 0xFF; }
constexpr uint8_t colourBlue(Colour c) { return (c >> 16) & 0xFF; }

struct ColourPair {
  uint16_t foreground;  // colour indexes, kNoColour when unset
  uint16_t background;
};

// The colour of a named index (black for an index above 13).
Colour ColorNamed(uint16_t index);
// The index a colour text names: a leading digit gives its number, a name its
// position in the name list (compared in lower case), anything else, and the
// empty text, kNoColour.
uint16_t ColorIndex(StrRef text);
// A colour text as a colour: an index, "#" and six hexadecimal digits, or a
// name; empty, unknown names and indexes above 13 give black.
Colour ColorFromText(StrRef text);
// Six lower-case hexadecimal digits, red, green, blue; pushed (stack convention).
StrRef ColorToText(Colour colour);
// The contrast index for a background index, kNoColour above 13.
uint16_t ColorContrast(uint16_t background);
// The washed-out variant of a colour.
Colour ColorWash(Colour colour);

// Pair n + 1 of a comma list of "foreground;background" texts; missing parts unset.
ColourPair ColorPair(StrRef list, uint16_t n);
// The four pairs of form colours (labels, edit boxes, buttons, unused); a
// fifth pair sets all four. 163 for a sixth pair or an invalid list (pairs
// then unchanged); missing pairs are unset.
RunCode ColorPairsRead(StrRef list, ColourPair pairs[4]);

// What a fallback routine gives for (kind AND 0xFF, part).
using ColourFallback = Colour (*)(uint16_t kind, int part);
// The colour of index i for control kind k, part 0 foreground or 1
// background: a named colour; else the fallback's; else black (foreground)
// or white (background). Washed out when k carries 0x100.
Colour ColorOf(uint16_t index, uint16_t kind, int part, ColourFallback fallback);
// The system's fallback: the system colour list (item 16 of list 0), pair
// kind + 1, else the platform's colours (button text and face for kinds 1 and
// 2, window text and window for kind 0).
Colour ColorSystem(uint16_t kind, int part);
// The system colour list's pair for control kind k (pair k + 1).
ColourPair ColorSystemPair(uint16_t kind);

// A solid brush of the colour from the object cache; nullptr without a backend
// or when the cache cannot take it.
GdiHandle BrushOf(Colour colour);
