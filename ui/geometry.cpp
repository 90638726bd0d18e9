// Cell geometry: the screen and form sizes in character cells and their pixel conversions.
#include "ui/geometry.h"

#include "core/context.h"
#include "ui/fonts.h"

namespace {

int16_t* record(int group) { return currentContext().screenPlace[group == geom::ScreenCells ? 0 : 1]; }

int16_t formValue(int field) { return record(geom::FormGeometry)[field]; }

// The platform's fixed font does not change while a backend is installed.
const PlatformOps* oemFor = nullptr;
FontRecord oemRecord{};

const FontRecord& cellFont() {
  if (const FontRecord* font = ScreenFont()) return *font;
  // Compares the backend rather than testing for an empty record, so installing another backend
  // reloads the font. While none has ever been installed both pointers are null and the zeroed
  // record gives cells of 0 by 0.
  if (oemFor != platform()) {
    oemRecord = FontOemRecord();
    oemFor = platform();
  }
  return oemRecord;
}

// A form size other than 0 or Unset wins and is not reduced by margins; only 0 derives the size
// from the screen. With 100 screen columns, left 5 and right 3 the result is 92.
uint16_t resolved(int field, uint16_t standIn) {
  int16_t own = formValue(field);
  if (own == geom::Unset) return standIn;
  if (own != 0) return static_cast<uint16_t>(own);
  if (ScreenCellsUnset(field)) return standIn;
  // Read as unsigned so that screen sizes above 32767 stay positive; the margins keep their sign.
  int32_t screen = static_cast<uint16_t>(record(geom::ScreenCells)[field]);
  int32_t margins = field == geom::Cols ? formValue(geom::Left) + formValue(geom::Right)
                                        : formValue(geom::Top) + formValue(geom::Bottom);
  int32_t value = screen - margins;
  return value <= 0 ? 0 : static_cast<uint16_t>(value);
}

int32_t cellWidth() { return cellFont().cellWidth; }
int32_t cellHeight() { return cellFont().cellHeight; }

// Rows to pixels with the line spacing of FormGeometry.
int64_t rowPixels(int64_t rows) { return rows * cellHeight() * (100 + formValue(geom::Spacing)) / 100; }

}  // namespace

int16_t GeomValue(int group, int field) { return record(group)[field]; }

void ScreenCellsSet(int field, int16_t value) { record(geom::ScreenCells)[field] = value; }

bool ScreenCellsUnset(int field) {
  int16_t v = record(geom::ScreenCells)[field];
  return v == geom::Unset || v == 0;
}

void ScreenCellsReset() {
  int16_t* cells = record(geom::ScreenCells);
  for (int field = 0; field < 7; ++field) cells[field] = 0;
  // Must follow the loop, which has just zeroed these two fields as well.
  cells[geom::Cols] = geom::Unset;
  cells[geom::Rows] = geom::Unset;
}

// Set a size of 0 before its margins, since storing 0 wipes the ones already there; storing Unset
// leaves them alone.
void FormGeometrySet(int field, int16_t value) {
  int16_t* form = record(geom::FormGeometry);
  form[field] = value;
  if (field == geom::Cols && value == 0) form[geom::Left] = form[geom::Right] = 0;
  if (field == geom::Rows && value == 0) form[geom::Top] = form[geom::Bottom] = form[geom::Spacing] = 0;
}

void FormGeometryClear() {
  int16_t* form = record(geom::FormGeometry);
  for (int field = 0; field < 7; ++field) form[field] = 0;
}

uint16_t FormCols() { return resolved(geom::Cols, 80); }
uint16_t FormRows() { return resolved(geom::Rows, 25); }

uint32_t ScreenCellSize(int flag) {
  const FontRecord& font = cellFont();
  if (flag == 1)
    return packSize(font.width == 0xFFFF ? 0 : font.width, font.height == 0xFFFF ? 0 : font.height);
  return packSize(font.cellWidth, font.cellHeight);
}

uint32_t ScreenSizePx(WinHandle window) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return 0;
  WinRect area = window ? ops->clientRect(window) : ops->workArea();
  // Clamping comes before packing because packSize keeps only 16 bits: a width of 70000 would
  // otherwise come out as 4464.
  return packSize(clampPixels(area.width), clampPixels(area.height));
}

uint16_t CellX(int32_t column) {
  // Columns count from 1. With a left margin of 2 and cells 8 pixels wide, column 1 gives 16, and
  // the inset below makes it 17.
  int64_t x = int64_t{column + formValue(geom::Left) - 1} * cellWidth();
  // The inset is skipped for cells one pixel wide, where it would land in the next cell.
  if (cellWidth() > 1) x += 1;
  return clampPixels(x);
}

uint16_t CellY(int32_t row) {
  int64_t y = rowPixels(row + formValue(geom::Top) - 1);
  if (cellHeight() > 1) y += 1;
  return clampPixels(y);
}

uint16_t CellsWidth(int32_t columns) { return clampPixels(int64_t{columns} * cellWidth()); }
uint16_t CellsHeight(int32_t rows) { return clampPixels(rowPixels(rows)); }

uint16_t CellRightX(int32_t columns) {
  int32_t cols = FormCols();
  // An item as wide as the form or wider gets column 0; with no left margin and 8-pixel cells that
  // is -7, which CellX clamps to 0.
  return CellX(cols - (columns < cols ? columns : cols));
}

uint16_t CellBottomY(int32_t rows) { return CellY(FormRows() + formValue(geom::Bottom) - rows); }

uint32_t FormClientSizeOf(uint16_t cols, uint16_t rows) {
  int32_t c = cols == 0xFFFF ? FormCols() : cols;
  int32_t r = rows == 0xFFFF ? FormRows() : rows;
  return packSize(CellsWidth(c + formValue(geom::Left) + formValue(geom::Right)),
                  CellsHeight(r + formValue(geom::Top) + formValue(geom::Bottom)));
}

uint32_t FormClientSize() { return FormClientSizeOf(0xFFFF, 0xFFFF); }

// The low four bits of the code choose the horizontal mode, the next four the vertical one. For a
// 100 by 50 area, a 41 by 20 item and code 0x12, x is 59 / 2 = 29 and y is 30.
uint32_t AlignOffset(uint32_t areaSize, uint32_t itemSize, uint16_t code) {
  auto offset = [](int32_t area, int32_t item, int mode) -> int32_t {
    if (item >= area) return 0;
    if (mode == 1) return area - item;
    if (mode == 2) return (area - item) / 2;
    return 0;
  };
  int32_t x = offset(sizeWidth(areaSize), sizeWidth(itemSize), code & 0x0F);
  int32_t y = offset(sizeHeight(areaSize), sizeHeight(itemSize), (code >> 4) & 0x0F);
  return packPos(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
