// Colour texts, indexes, pairs, contrast, wash-out and the brush cache.
#include "ui/colours.h"

#include "core/lists.h"
#include "core/tempstack.h"
#include "ui_support.h"

namespace {

using ColoursTest = UiTest;

// Names match in any letter case and digits are taken as the index itself, even 20, which lies
// past the last named colour. A "#" text is a colour but has no index, so it gives kNoColour like
// an unknown name. The final mark shows that the lookups leave nothing on the temporary stack.
TEST_F(ColoursTest, IndexOfColourTexts) {
  struct Case {
    const char* text;
    uint16_t index;
  } cases[] = {
      {"SkyBlue", 5},
      {"SKYBLUE", 5},
      {"skyblue", 5},
      {"8", 8},
      {"13", 13},
      {"20", 20},
      {"white", 0},
      {"tigrid", 13},
      {"purple", kNoColour},
      {"", kNoColour},
      {"#ff0000", kNoColour},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorIndex(strFromText(c.text)), c.index) << c.text;
  EXPECT_EQ(tempMark(), 0);
}

// Whatever cannot be resolved comes out black: an unknown name, an empty text, five digits instead
// of six, digits that are not hexadecimal, and index 14, one past the last named colour.
TEST_F(ColoursTest, ColourOfTexts) {
  struct Case {
    const char* text;
    Colour colour;
  } cases[] = {
      {"#FF8000", colourRgb(255, 128, 0)},   {"#ff8000", colourRgb(255, 128, 0)},
      {"SkyBlue", colourRgb(135, 206, 235)}, {"8", colourRgb(128, 128, 128)},
      {"12", colourRgb(32, 178, 170)},       {"14", colourRgb(0, 0, 0)},
      {"purple", colourRgb(0, 0, 0)},        {"", colourRgb(0, 0, 0)},
      {"#12345", colourRgb(0, 0, 0)},        {"#zz0000", colourRgb(0, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(strFromText(c.text)), c.colour) << c.text;
}

// The text has no leading "#", and each channel keeps its leading zero: 1, 2, 171 gives "0102ab".
// The mark shows that the result takes exactly one stack entry.
TEST_F(ColoursTest, ColourWrittenBackAsSixLowerCaseDigits) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(ColorToText(ColorFromText("#FF8000"_sr))), "ff8000");
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_EQ(text(ColorToText(colourRgb(1, 2, 171))), "0102ab");
}

TEST_F(ColoursTest, ContrastAndWashOut) {
  // Position i holds the contrast of colour i: index 4 gets 1, the others 0 or 10.
  const uint16_t contrast[14] = {10, 0, 0, 0, 1, 10, 10, 10, 0, 10, 0, 10, 10, 10};
  for (uint16_t i = 0; i < 14; ++i) EXPECT_EQ(ColorContrast(i), contrast[i]) << i;
  EXPECT_EQ(ColorContrast(14), kNoColour);

  struct Case {
    Colour in, out;
  } washes[] = {
      {colourRgb(255, 0, 0), colourRgb(198, 113, 113)},
      {colourRgb(0, 0, 0), colourRgb(192, 192, 192)},        // 85, but every channel is at the mean: lifted
      {colourRgb(128, 128, 128), colourRgb(192, 192, 192)},  // 170, lifted the same way
      {colourRgb(0, 0, 255), colourRgb(113, 113, 198)},
      {colourRgb(255, 255, 255), colourRgb(255, 255, 255)},
  };
  for (const Case& c : washes) EXPECT_EQ(ColorWash(c.in), c.out) << std::hex << c.in;
}

// Commas separate the pairs and a semicolon separates foreground from background. Either half may
// be missing: ";3" has only a background and "blue" only a foreground. Halves that name no indexed
// colour give kNoColour, and so does asking past the end, as with pair 4.
TEST_F(ColoursTest, PairsOfAColourList) {
  StrRef list = "red;white,;3,blue,#ff0000;x"_sr;
  struct Case {
    uint16_t n, foreground, background;
  } cases[] = {
      {0, 3, 0}, {1, kNoColour, 3}, {2, 1, kNoColour}, {3, kNoColour, kNoColour}, {4, kNoColour, kNoColour},
  };
  for (const Case& c : cases) {
    ColourPair pair = ColorPair(list, c.n);
    EXPECT_EQ(pair.foreground, c.foreground) << c.n;
    EXPECT_EQ(pair.background, c.background) << c.n;
  }
}

TEST_F(ColoursTest, FormColoursFifthPairSetsAllAndSixthFails) {
  ColourPair pairs[4];
  // Four pairs fill the array, then the fifth, "0;10", overwrites all of them.
  ASSERT_CODE(ColorPairsRead("1;2,3;4,5;6,7;8,0;10"_sr, pairs), 0);
  for (const ColourPair& pair : pairs) {
    EXPECT_EQ(pair.foreground, 0);
    EXPECT_EQ(pair.background, 10);
  }
  // The empty second entry and the absent fourth both become kNoColour, so nothing of the previous
  // call's 0;10 survives.
  ASSERT_CODE(ColorPairsRead("1;2,,5;6"_sr, pairs), 0);
  EXPECT_EQ(pairs[0].foreground, 1);
  EXPECT_EQ(pairs[1].foreground, kNoColour);
  EXPECT_EQ(pairs[2].background, 6);
  EXPECT_EQ(pairs[3].background, kNoColour);
  // A marker value: the failing call must leave the array as it was.
  pairs[0] = ColourPair{7, 7};
  EXPECT_CODE(ColorPairsRead("1,2,3,4,5,6"_sr, pairs), rc::BadInputData);
  EXPECT_EQ(pairs[0].foreground, 7);
}

// The arguments are the index, the kind, 0 for foreground or 1 for background, and the fallback
// asked when the index is kNoColour.
TEST_F(ColoursTest, ColourOfIndexKindAndFallback) {
  // A named index is itself, washed with kind bit 0x100.
  EXPECT_EQ(ColorOf(3, 1, 0, ColorSystem), colourRgb(255, 0, 0));
  EXPECT_EQ(ColorOf(3, 1 | kWashed, 1, ColorSystem), colourRgb(198, 113, 113));
  // Without a fallback: black text on white.
  EXPECT_EQ(ColorOf(kNoColour, 0, 0, nullptr), colourRgb(0, 0, 0));
  EXPECT_EQ(ColorOf(kNoColour, 0, 1, nullptr), colourRgb(255, 255, 255));
  // The system list: pair kind + 1, then the platform's colours.
  ASSERT_EQ(listSet(list::Environment, 16, "yellow;blue,red"_sr), 0);
  // Kind 0 takes "yellow;blue" from the list and kind 1 takes "red".
  EXPECT_EQ(ColorOf(kNoColour, 0, 0, ColorSystem), colourRgb(255, 255, 0));
  EXPECT_EQ(ColorOf(kNoColour, 0, 1, ColorSystem), colourRgb(0, 0, 255));
  EXPECT_EQ(ColorOf(kNoColour, 1, 0, ColorSystem), colourRgb(255, 0, 0));
  // "red" has no background half and kind 2 has no entry at all, so both go on to the platform's
  // colours.
  EXPECT_EQ(ColorOf(kNoColour, 1, 1, ColorSystem), platform()->sysColour(syscolour::ButtonFace));
  EXPECT_EQ(ColorOf(kNoColour, 2, 0, ColorSystem), platform()->sysColour(syscolour::ButtonText));
}

// Asking again for a colour returns the same handle, also after another colour has been added, so
// callers share one brush for each colour.
TEST_F(ColoursTest, BrushesAreMadeOnce) {
  GdiHandle red = BrushOf(colourRgb(255, 0, 0));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(BrushOf(colourRgb(255, 0, 0)), red);
  GdiHandle blue = BrushOf(colourRgb(0, 0, 255));
  EXPECT_NE(blue, red);
  EXPECT_EQ(BrushOf(colourRgb(0, 0, 255)), blue);
}

}  // namespace
