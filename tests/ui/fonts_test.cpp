// Font faces, records, weights and the font cache.
#include "ui/fonts.h"

#include "ui_support.h"

namespace {

using FontsTest = UiTest;

// Names match by exact case, so "verdana" and "DejaVu Sans Mono" are unknown. Unknown faces get
// position 0, which still has an allowance of 5.
TEST_F(FontsTest, FacePositionsAndNames) {
  struct Case {
    const char* face;
    uint16_t position, allowance;
  } cases[] = {
      {"Terminal", 1, 5},         {"Lucida Console", 2, 6},
      {"Consolas", 4, 7},         {"Dejavu Sans Mono", 6, 8},
      {"Arial", 8, 15},           {"Times New Roman", 10, 16},
      {"Verdana", 11, 20},        {"verdana", 0, 5},
      {"DejaVu Sans Mono", 0, 5}, {"", 0, 5},
  };
  for (const Case& c : cases) {
    uint16_t position = FontFacePosition(strFromText(c.face));
    EXPECT_EQ(position, c.position) << c.face;
    EXPECT_EQ(FontAllowance(position), c.allowance) << c.face;
    // Position 0 stands for many unknown names, so only a known face can be turned back into its
    // name.
    if (c.position) {
      EXPECT_EQ(text(FontFaceName(c.position)), c.face);
    }
  }
  EXPECT_EQ(text(FontFaceName(0)), "");
  EXPECT_EQ(text(FontFaceName(12)), "");
}

// The cell width is the font width plus the amount worked out first in each row's note: 8 + 1 = 9
// for Terminal, 10 + 4 = 14 for Verdana. Weights 699 and 700 sit on either side of the step to
// style 4.
TEST_F(FontsTest, RecordsAndCellSizes) {
  struct Case {
    int32_t height, width, weight;
    const char* face;
    uint8_t style, position;
    uint16_t cellWidth, cellHeight;
  } cases[] = {
      {12, 8, 400, "Terminal", 0, 1, 9, 20},       // max(1, 12*5/100 = 0) = 1; 12 + (15 - 6) - 1
      {20, 10, 700, "Verdana", 4, 11, 14, 24},     // 20*20/100 = 4; 20 + 5 - 1
      {21, 10, 699, "Arial", 0, 8, 13, 23},        // 21*15/100 = 3; 21 + 21/6 - 1
      {36, 18, 900, "Courier New", 4, 3, 20, 41},  // 36*6/100 = 2; 36 + 36/6 - 1
      {1, 1, 400, "Other", 0, 0, 2, 15},           // 1 + (15 - 0) - 1
  };
  for (const Case& c : cases) {
    FontRecord r = FontRecordOf(c.height, c.width, c.weight, strFromText(c.face));
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.style, c.style) << c.face;
    EXPECT_EQ(r.face, c.position) << c.face;
    EXPECT_EQ(r.cellWidth, c.cellWidth) << c.face;
    EXPECT_EQ(r.cellHeight, c.cellHeight) << c.face;
  }
}

// Flag 0x20 wins over the bold flag 4: 0x24 stays at 300. Flag 0x40 lowers 300 to 200 and raises
// 700 to 900, but changes nothing by itself.
TEST_F(FontsTest, WeightsOfStyleFlags) {
  struct Case {
    uint8_t style;
    uint16_t weight;
  } cases[] = {{0x60, 200}, {0x64, 200}, {0x20, 300}, {0x24, 300}, {0, 400},
               {0x41, 400}, {4, 700},    {5, 700},    {0x44, 900}};
  // The cast makes a failure print a number; a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(FontWeight(c.style), c.weight) << int(c.style);
}

TEST_F(FontsTest, OemFontGivesTheCellWhileNoScreenFontIsSelected) {
  EXPECT_EQ(ScreenFont(), nullptr);
  FontRecord oem = FontOemRecord();
  EXPECT_NE(oem.height, 0xFFFF);
  EXPECT_GT(oem.cellWidth, oem.width);
  EXPECT_GT(oem.cellHeight, 0);

  // The installed platform is kept and put back before the checks, because the teardown and later
  // tests run with it. Without a platform the font fields are filled with all-ones markers, while
  // the cell sizes are 0.
  const PlatformOps* qt = platform();
  platformInstall(nullptr);
  FontRecord none = FontOemRecord();
  platformInstall(qt);
  EXPECT_EQ(none.height, 0xFFFF);
  EXPECT_EQ(none.width, 0xFFFF);
  EXPECT_EQ(none.style, 0xFF);
  EXPECT_EQ(none.cellWidth, 0);
  EXPECT_EQ(none.cellHeight, 0);
}

TEST_F(FontsTest, FontsComeFromTheCache) {
  GdiHandle bold = FontCreate(16, 8, 0x0304);  // Courier New, bold
  // Two null handles would compare equal, so the cache check below means something only after this
  // one.
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(FontCreate(16, 8, 0x0304), bold);
  // The third argument carries the face position in its high byte and the style in its low byte:
  // 0x0302 keeps face 3 and changes style 4 to 2.
  GdiHandle italic = FontCreate(16, 8, 0x0302);
  EXPECT_NE(italic, bold);
  EXPECT_NE(FontCreate(17, 8, 0x0304), bold);
}

}  // namespace
