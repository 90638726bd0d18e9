// Cell geometry: the screen and form sizes in character cells and their pixel conversions.
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

// The two records of seven values in ExecContext::screenPlace: group 0 is
// ScreenCells (the whole screen, cols and rows unset until someone sets
// them), group 1 FormGeometry (the form being built).
namespace geom {
constexpr int Cols = 0, Rows = 1, Left = 2, Top = 3, Right = 4, Bottom = 5, Spacing = 6;
constexpr int ScreenCells = 0, FormGeometry = 1;
constexpr int16_t Unset = -1;  // 0xFFFF
}  // namespace geom

// Raw value of a field of either record.
int16_t GeomValue(int group, int field);
// Sets a field of ScreenCells directly.
void ScreenCellsSet(int field, int16_t value);
// Whether ScreenCells' cols (or rows) is unset. A context that was never
// given screen values holds 0 there, which reads as unset as well.
bool ScreenCellsUnset(int field);
// ScreenCells back to unset: cols and rows 0xFFFF, the margins 0.
void ScreenCellsReset();

// Sets a field of FormGeometry: cols 0 also clears left and right; rows 0
// also clears top, bottom and spacing.
void FormGeometrySet(int field, int16_t value);
// Size 0 by 0, margins and spacing 0 (a released form).
void FormGeometryClear();
// The usable form size in cells: FormGeometry's cols (rows), or when 0 that of
// ScreenCells minus FormGeometry's margins (an unset value is not reduced);
// unset reads as 80 (25).
uint16_t FormCols();
uint16_t FormRows();

// 0: the cell width and height; 1: the screen font's own width and height.
// From the screen font when one is selected, else the platform's fixed font
// (0 by 0 without a backend). Packed as a size.
uint32_t ScreenCellSize(int flag);
// The client size of a window, or with none the desktop work area; packed
// as a size (0 without a backend).
uint32_t ScreenSizePx(WinHandle window);

// Pixel conversions in FormGeometry, each clamped to 0..0xFFFF.
uint16_t CellX(int32_t column);
uint16_t CellY(int32_t row);
uint16_t CellsWidth(int32_t columns);
uint16_t CellsHeight(int32_t rows);
uint16_t CellRightX(int32_t columns);  // x for an item that wide, right-aligned
uint16_t CellBottomY(int32_t rows);    // y for an item that high, bottom-aligned
// (cols + left + right) columns by (rows + top + bottom) rows, packed as a size.
uint32_t FormClientSize();
// The same for given cols and rows (0xFFFF: FormGeometry's own).
uint32_t FormClientSizeOf(uint16_t cols, uint16_t rows);

// Alignment codes: horizontal 0 left, 1 right, 2 centre; vertical 0 top,
// 0x10 bottom, 0x20 middle. The offset of an item in an area (both packed
// sizes), packed as a position; 0 where the item is larger.
namespace align {
constexpr uint16_t Left = 0, Right = 1, Centre = 2, Top = 0, Bottom = 0x10, Middle = 0x20;
}  // namespace align
uint32_t AlignOffset(uint32_t areaSize, uint32_t itemSize, uint16_t code);

// Clamps to 0..0xFFFF.
constexpr uint16_t clampPixels(int64_t v) {
  return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v);
}
