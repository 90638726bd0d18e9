// Cell geometry: form size resolution, pixel conversions and alignment.
#include "ui/geometry.h"

#include "ui_support.h"

namespace {

// Checks the arithmetic between cells and pixels against hand-worked numbers on a fixed 800 x 600
// screen with 9 x 20 cells. A test writes a form geometry into the current context with form() and
// then calls the conversion functions, which read it from there. The fixed screen goes in after
// the base set-up and comes out before the base tear-down, so the base fixture works with the real
// platform table at both ends.
class GeometryTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_ = new FixedScreen;
  }
  void TearDown() override {
    delete screen_;
    UiTest::TearDown();
  }
  // Writes straight to the context, so that zeros can be set without the margin clearing
  // FormGeometrySet does. The array order must match the geom field numbers.
  void form(int16_t cols, int16_t rows, int16_t left, int16_t top, int16_t right, int16_t bottom,
            int16_t spacing) {
    int16_t values[7] = {cols, rows, left, top, right, bottom, spacing};
    for (int field = 0; field < 7; ++field)
      currentContext().screenPlace[geom::FormGeometry][field] = values[field];
  }
  FixedScreen* screen_ = nullptr;
};

TEST_F(GeometryTest, CellSizeComesFromTheFixedFont) {
  EXPECT_EQ(ScreenCellSize(0), packSize(9, 20));
  EXPECT_EQ(ScreenCellSize(1), packSize(8, 12));
  EXPECT_EQ(ScreenSizePx(nullptr), packSize(800, 600));
}

// A size set on the form wins; otherwise the screen's cells less the margins count: 100 - 2 - 2 =
// 96 columns and 40 - 1 - 2 = 37 rows.
TEST_F(GeometryTest, FormSizeResolution) {
  EXPECT_EQ(FormCols(), 80);  // nothing set anywhere
  EXPECT_EQ(FormRows(), 25);
  EXPECT_TRUE(ScreenCellsUnset(geom::Cols));
  ScreenCellsSet(geom::Cols, 100);
  ScreenCellsSet(geom::Rows, 40);
  form(0, 0, 2, 1, 2, 2, 0);
  EXPECT_EQ(FormCols(), 96);
  EXPECT_EQ(FormRows(), 37);
  form(40, 0, 2, 1, 2, 2, 0);
  EXPECT_EQ(FormCols(), 40);
  ScreenCellsReset();
  EXPECT_EQ(FormRows(), 25);  // an unset screen is not reduced by the margins

  form(40, 10, 2, 1, 2, 2, 50);
  // Zero columns also clear the left and right margins; zero rows below clear top, bottom and
  // spacing.
  FormGeometrySet(geom::Cols, 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Left), 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Right), 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Top), 1);
  FormGeometrySet(geom::Rows, 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Top), 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Bottom), 0);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Spacing), 0);
  form(40, 10, 2, 1, 2, 2, 50);
  FormGeometryClear();
  for (int field = 0; field < 7; ++field) EXPECT_EQ(GeomValue(geom::FormGeometry, field), 0) << field;
}

// Columns and rows count from 1 and pixels start at 1: CellX(1) is 2 * 9 + 1 = 19. CellRightX(12)
// starts 12 cells before the end, at 40 - 12 = 28, and 0xFFFF as a size stands for the form's own.
TEST_F(GeometryTest, PixelConversions) {
  form(40, 10, 2, 1, 2, 2, 0);
  EXPECT_EQ(CellX(1), (1 + 2 - 1) * 9 + 1);
  EXPECT_EQ(CellY(1), (1 + 1 - 1) * 20 + 1);
  EXPECT_EQ(CellsWidth(10), 90);
  EXPECT_EQ(CellsHeight(2), 40);
  EXPECT_EQ(CellRightX(12), CellX(28));
  EXPECT_EQ(CellRightX(50), CellX(0));  // wider than the form: from column 0
  EXPECT_EQ(CellBottomY(1), CellY(11));
  EXPECT_EQ(FormClientSize(), packSize(44 * 9, 13 * 20));
  EXPECT_EQ(FormClientSizeOf(20, 0xFFFF), packSize(24 * 9, 13 * 20));

  form(40, 10, 2, 1, 2, 2, 50);  // 50% extra line spacing
  EXPECT_EQ(CellY(3), 3 * 20 * 150 / 100 + 1);
  EXPECT_EQ(CellsHeight(2), 60);

  form(40, 10, 0, 0, 0, 0, 0);
  EXPECT_EQ(CellX(-5), 0);  // clamped at both ends
  EXPECT_EQ(CellX(10000), 0xFFFF);
  EXPECT_EQ(CellsHeight(5000), 0xFFFF);
}

// The low digit of the code aligns across and the high digit down, 1 for the far edge and 2 for
// the centre. The free space is 100 - 40 = 60 by 50 - 10 = 40, so 0x22 gives 30 and 20.
TEST_F(GeometryTest, AlignmentOffsets) {
  uint32_t area = packSize(100, 50), item = packSize(40, 10);
  struct Case {
    uint16_t code;
    uint16_t x, y;
  } cases[] = {{0x00, 0, 0},  {0x01, 60, 0},  {0x02, 30, 0}, {0x10, 0, 40},
               {0x20, 0, 20}, {0x22, 30, 20}, {0x11, 60, 40}};
  for (const Case& c : cases) {
    uint32_t offset = AlignOffset(area, item, c.code);
    EXPECT_EQ(posX(offset), c.x) << c.code;
    EXPECT_EQ(posY(offset), c.y) << c.code;
  }
  EXPECT_EQ(AlignOffset(area, packSize(120, 80), 0x22), 0u);  // larger than the area
}

}  // namespace
