// Window creation: top-level windows, form windows sized in cells, placement and scrolling.
#include "ui/wincreate.h"

#include "core/context.h"
#include "core/errors.h"
#include "core/strconvert.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/variables.h"
#include "ui/colours.h"
#include "ui/geometry.h"
#include "ui/winkinds.h"
#include "ui/winstack.h"

namespace {

// Turns a form's size in cells into a window in pixels, then creates, places and scrolls it.
// ScreenCreateWin drives the work: it derives style and class from the kind, fits the size to the
// screen, asks WinPlace for a position and WinScrollSetup for the bars, and passes the result to
// WinCreate. WinCreate pushes the window on the window stack, so the WinShow that follows acts on
// it and the next WinPlace starts from it. The cascade counter is kept between placements.
constexpr int32_t kBarRoom = 24;  // pixels a scroll bar takes
constexpr uint16_t kFullScr = 12;
constexpr RunCode kWindowControlError = 179;

// Steps taken since the last reset; WinPlace advances it and returns it to 0 past the middle of
// the screen.
uint16_t cascade = 0;

int32_t cellWidth() { return sizeWidth(ScreenCellSize(0)); }
int32_t cellHeight() { return sizeHeight(ScreenCellSize(0)); }

// Pixel size of a cell count in ScreenCells' own spacing; unset counts stay
// at their 16-bit value, so they are larger than any screen.
uint32_t screenCellsClient() {
  auto field = [](int f) -> int32_t { return static_cast<uint16_t>(GeomValue(geom::ScreenCells, f)); };
  int64_t cols = field(geom::Cols) + field(geom::Left) + field(geom::Right);
  int64_t rows = field(geom::Rows) + field(geom::Top) + field(geom::Bottom);
  int64_t spacing = static_cast<int16_t>(GeomValue(geom::ScreenCells, geom::Spacing));
  // Spacing is a signed percentage on the row height: 25 rows of 16 pixels with spacing 10 give
  // 440. The 64-bit product keeps large unset counts from overflowing before clampPixels.
  return packSize(clampPixels(cols * cellWidth()), clampPixels(rows * cellHeight() * (100 + spacing) / 100));
}

// Uses the same extended style that WinCreate sets, so the frame added here matches the window
// made later. `ops` must not be null.
void outerSize(const PlatformOps* ops, uint32_t client, uint32_t style, bool hasMenu, int32_t& width,
               int32_t& height) {
  int32_t extraWidth = 0, extraHeight = 0;
  ops->frameExtent(style, ws::ExDialogFrame, hasMenu, extraWidth, extraHeight);
  width = sizeWidth(client) + extraWidth;
  height = sizeHeight(client) + extraHeight;
}

int32_t absolute(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

WinHandle WinCreate(StrRef className, uint16_t colourIndex, StrRef title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, WinProc proc) {
  const PlatformOps* ops = platform();
  if (ops == nullptr || strValid(className) || strValid(title)) return nullptr;
  uint16_t mark = tempMark();
  StrRef name = className;
  // The colour index is part of the name because the background belongs to the class: each colour
  // needs a class of its own.
  if (colourIndex != kNoColour) name = strConcat(className, ShortToText(static_cast<int16_t>(colourIndex)));
  if (strValid(name)) {
    tempRelease(mark);
    return nullptr;
  }
  // `proc` and the background are handed over only at registration, so a class already registered
  // keeps the ones it was registered with.
  bool registered = ops->classRegistered(name);
  if (!registered) {
    bool hasBackground = colourIndex != kNoColour;
    Colour background = hasBackground ? ColorOf(colourIndex, 0, 1, ColorSystem) : 0;
    // A failed registration is remembered and creation still tried.
    registered = ops->registerClass(name, proc, hasBackground, background);
  }
  WinHandle below = WinTop();
  bool disabled = false;
  // The window below is disabled before the new one exists; `disabled` remembers this so that a
  // failure further down can undo it.
  if (registered && (style & ws::Modal) && below != nullptr) {
    WinEnable(below, 0);
    disabled = true;
  }
  WindowDesc desc{};
  desc.className = name;
  desc.title = title;
  desc.style = style;
  desc.exStyle = ws::ExDialogFrame;
  desc.x = x;
  desc.y = y;
  desc.width = width == 0xFFFF ? -1 : width;
  desc.height = height == 0xFFFF ? -1 : height;
  desc.parent = below;
  WinHandle window = ops->createWindow(desc);
  // `name` may lie on the temporary stack and `desc` refers to it, so the release has to wait
  // until createWindow has returned.
  tempRelease(mark);
  if (window != nullptr) {
    ops->raiseWindow(window);
    if (WinPush(window, kNoFormTag) == nullptr) {
      // An untracked window would never be popped: refuse it instead.
      ops->destroyWindow(window);
      window = nullptr;
    }
  }
  // Flags 3 are enable (1) without moving the focus (2).
  if (window == nullptr && disabled) WinEnable(below, 3);
  return window;
}

// Starts centred when no window is open, beside the focused control when asked, otherwise at the
// top window's corner. The cascade offset is then added, except beside a control. The result may
// lie off the screen; ScreenCreateWin limits it.
uint32_t WinPlace(uint16_t flags) {
  const PlatformOps* ops = platform();
  uint32_t screen = ScreenSizePx(nullptr);
  int32_t screenWidth = sizeWidth(screen), screenHeight = sizeHeight(screen);
  WinHandle top = WinTop();
  int32_t x = 0, y = 0;
  if (top == nullptr || ops == nullptr) {
    int32_t width = CellsWidth(FormCols() + GeomValue(geom::FormGeometry, geom::Left));
    int32_t height = CellsHeight(FormRows() + GeomValue(geom::FormGeometry, geom::Top) +
                                 GeomValue(geom::FormGeometry, geom::Bottom));
    // A form 800 pixels wide on a 1920 screen starts at 560; one wider than the screen starts at
    // 0.
    x = screenWidth > width ? (screenWidth - width) / 2 : 0;
    y = screenHeight > height ? (screenHeight - height) / 2 : 0;
  } else {
    WinHandle focus = (flags & placeFlag::BesideFocus) ? ops->getFocus() : nullptr;
    // A focused window without a parent is itself top-level, so it does not count as a control.
    bool onControl = focus != nullptr && ops->getParent(focus) != nullptr;
    WinRect from = ops->windowRect(onControl ? focus : top);
    x = from.x;
    y = from.y;
    if (flags & placeFlag::ScreenRight) x = screenWidth;
    if (onControl) {
      x += from.width;
      // A maximum row of 0 means no limit. Otherwise y stays within that many rows of the top
      // window's upper edge: at y 100, 20 rows of 16 pixels give 420.
      if (int16_t maxRow = sysInt(sysvar::WMaxRow)) {
        int32_t limit = ops->windowRect(top).y + maxRow * cellHeight();
        if (y > limit) y = limit;
      }
      // Returns before the cascade, so these placements leave the counter alone.
      return packPos(clampPixels(x), clampPixels(y));
    }
  }
  if ((flags & placeFlag::ScreenRight) && top == nullptr) x = screenWidth;
  if (top != nullptr || sysBit(sysvar::ScrStat, scrBit::Cascade)) {
    contextOnRelease(WinPlaceReset);
    ++cascade;
    x += cascade * 100;
    y += cascade * 60;
    // The position just computed is still returned; only the next one starts over. From 0,0 on a
    // 1920 x 1080 screen the tenth step gives 1000,600 and resets the counter, and the eleventh is
    // back at 100,60.
    if (x > screenWidth / 2 || y > screenHeight / 2) cascade = 0;
  }
  return packPos(clampPixels(x), clampPixels(y));
}

void WinPlaceReset() { cascade = 0; }

WinHandle ScreenCreateWin(const FormWindowSpec& form, RunCode* failure) {
  RunCode ignored = 0;
  // Binding to a local when the caller passes no `failure` lets the rest write the code without
  // testing the pointer.
  RunCode& code = failure ? *failure : ignored;
  code = 0;
  const PlatformOps* ops = platform();
  if (ops == nullptr) {
    code = platformRequire();
    return nullptr;
  }
  uint32_t screen = ScreenSizePx(nullptr);
  int32_t screenWidth = sizeWidth(screen), screenHeight = sizeHeight(screen);

  uint16_t kind = form.kind;
  // The setting is switched off while the window is being made and `finish` switches it on again,
  // so every return below this point has to go through `finish`.
  bool oneShotResizable = sysBit(sysvar::AdmStat, admBit::Resizable);
  if (oneShotResizable) {
    kind |= winkind::Resizable;
    sysBitSet(sysvar::AdmStat, admBit::Resizable, false);
  }
  auto finish = [&](WinHandle window) {
    if (oneShotResizable) sysBitSet(sysvar::AdmStat, admBit::Resizable, true);
    return window;
  };

  uint32_t style = 0;
  if (WinKindStyle(kind, style) != 0) {
    code = errorRecord(rc::BadInputData, area::Screens);
    return finish(nullptr);
  }
  // The class name may lie on the temporary stack and is needed until WinCreate returns, so this
  // mark is released only then or on the error path.
  uint16_t mark = tempMark();
  StrRef className = WinKindClass(kind, form.title);
  if (strValid(className)) {
    tempRelease(mark);
    code = errorRecord(rc::BadInputData, area::Screens);
    return finish(nullptr);
  }

  int32_t maxWidth = 0, maxHeight = 0;
  outerSize(ops, screenCellsClient(), style, form.hasMenu, maxWidth, maxHeight);
  // The upper limit is the ScreenCells size with its frame or the screen, whichever is smaller.
  if (maxWidth > screenWidth) maxWidth = screenWidth;
  if (maxHeight > screenHeight) maxHeight = screenHeight;

  uint32_t wanted = FormClientSizeOf(form.cols, form.rows);
  int32_t wantedWidth = 0, wantedHeight = 0;
  outerSize(ops, wanted, style, form.hasMenu, wantedWidth, wantedHeight);

  int32_t width = wantedWidth, height = wantedHeight;
  // A form within one cell of the screen in both directions takes the screen's exact size: with 8
  // x 16 cells, 1915 x 1070 becomes 1920 x 1080.
  if (absolute(screenWidth - width) < cellWidth() && absolute(screenHeight - height) < cellHeight()) {
    width = screenWidth;
    height = screenHeight;
  } else {
    bool heightFitted = false, widthFitted = false;
    // Cutting one direction calls for a scroll bar, whose 24 pixels are added to the other: 700 x
    // 900 with a limit of 1000 x 600 becomes 724 x 600. That growth can push the other direction
    // over its limit, hence the repeat. The fitted flags allow one cut per direction, so the loop
    // ends.
    for (bool changed = true; changed;) {
      changed = false;
      if (height > maxHeight && !heightFitted) {
        height = maxHeight;
        width += kBarRoom;
        heightFitted = changed = true;
      }
      if (width > maxWidth && !widthFitted) {
        width = maxWidth;
        height += kBarRoom;
        widthFitted = changed = true;
      }
    }
  }

  uint32_t place = WinPlace(form.placeFlags);
  int32_t x = posX(place), y = posY(place);
  int32_t xLimit = screenWidth - width - kBarRoom, yLimit = screenHeight - height;
  if (x > xLimit) x = xLimit;
  if (y > yLimit) y = yLimit;
  // Zero is applied last, so a window larger than the screen keeps its top left corner visible.
  if (x < 0) x = 0;
  if (y < 0) y = 0;

  // Without a window this only computes which bars are needed, so that the style can include them
  // at creation.
  uint32_t bars = WinScrollSetup(nullptr, packSize(wantedWidth, wantedHeight),
                                 packSize(clampPixels(width), clampPixels(height)));
  if (bars & 1) style |= ws::HScroll;
  if (bars & 0x10000) style |= ws::VScroll;

  uint16_t background = form.background;
  if (background == kNoColour) background = ColorSystemPair(0).background;

  WinHandle window = WinCreate(className, background, form.title, style, x, y, width, height, form.proc);
  tempRelease(mark);
  if (window == nullptr) {
    code = errorRecord(kWindowControlError, area::Screens);
    return finish(nullptr);
  }
  // Only records the show mode; the window is displayed by a later WinShow(-1), as in WinRunModal.
  WinShow((kind & winkind::Mask) == kFullScr ? kShowMaximized : 1);
  // Repeated with the size measured from the real window, which now gets its bars and ranges.
  WinScrollSetup(window, packSize(wantedWidth, wantedHeight), ScreenSizePx(window));
  return finish(window);
}

namespace {

// Moves the view of a bar to `next` (held in the bar's range): the content
// is scrolled by the difference and the bar shows the new position.
void scrollTo(WinHandle window, int bar, int32_t next) {
  // Not tested for null here: both callers have already done so.
  const PlatformOps* ops = platform();
  int32_t minimum = 0, maximum = 0, position = 0, track = 0;
  if (!ops->scrollInfo(window, bar, minimum, maximum, position, track)) return;
  if (next < minimum) next = minimum;
  if (next > maximum) next = maximum;
  if (next == position) return;
  // Content moves against the view: from position 10 to 30 it shifts by -20, up or left.
  int32_t delta = position - next;
  ops->scrollContent(window, bar == sb::Horz ? delta : 0, bar == sb::Vert ? delta : 0);
  ops->setScrollPos(window, bar, next);
}

}  // namespace

uint32_t WinScrollSetup(WinHandle window, uint32_t content, uint32_t view) {
  int32_t cw = cellWidth(), ch = cellHeight();
  int32_t contentWidth = sizeWidth(content), contentHeight = sizeHeight(content);
  int32_t viewWidth = sizeWidth(view), viewHeight = sizeHeight(view);
  // A bar takes room from the other direction, so one overflow can cause another. With 8 x 16
  // cells, content 900 x 600 in a view of 800 x 600 first overflows in width; the added 24 pixels
  // of height then exceed the 16 tolerated, and both bars are reported.
  for (int32_t tolerance : {cw / 2, cw}) {
    if (viewWidth + tolerance < contentWidth) contentHeight += kBarRoom;
    if (viewHeight + ch < contentHeight) contentWidth += kBarRoom;
  }
  bool horizontal = viewWidth + cw < contentWidth;
  bool vertical = viewHeight + ch / 2 < contentHeight;
  const PlatformOps* ops = platform();
  if (window != nullptr && ops != nullptr && ops->isWindow(window)) {
    ops->showScrollBar(window, sb::Horz, horizontal);
    ops->showScrollBar(window, sb::Vert, vertical);
    // The range uses the content size including the bar room added above, so the end of the
    // content can be scrolled clear of the bars.
    if (horizontal) ops->setScrollRange(window, sb::Horz, 0, contentWidth - viewWidth, 0);
    if (vertical) ops->setScrollRange(window, sb::Vert, 0, contentHeight - viewHeight, 0);
  }
  return (horizontal ? 1u : 0u) | (vertical ? 0x10000u : 0u);
}

void WinScroll(WinHandle window, int bar, int request) {
  const PlatformOps* ops = platform();
  if (window == nullptr || ops == nullptr || !ops->isWindow(window)) return;
  int32_t minimum = 0, maximum = 0, position = 0, track = 0;
  if (!ops->scrollInfo(window, bar, minimum, maximum, position, track)) return;
  // A page request moves by one cell, a line request by 2 pixels. Results outside the range are
  // held by scrollTo.
  int32_t step = bar == sb::Vert ? cellHeight() : cellWidth();
  int32_t next;
  switch (request & 0xFFFF) {
    case sb::LineUp: next = position - 2; break;
    case sb::LineDown: next = position + 2; break;
    case sb::PageUp: next = position - step; break;
    case sb::PageDown: next = position + step; break;
    case sb::ThumbTrack: next = track; break;
    case sb::Top: next = minimum; break;
    case sb::Bottom: next = maximum; break;
    default: return;
  }
  scrollTo(window, bar, next);
}

void WinScrollToShow(WinHandle window, WinHandle control) {
  const PlatformOps* ops = platform();
  if (window == nullptr || control == nullptr || ops == nullptr || !ops->isWindow(window) ||
      !ops->isWindow(control))
    return;
  WinRect view = ops->clientRect(window);
  WinRect area = ops->windowRect(control);
  // Client coordinates already reflect the current scrolling, so the shift found below is relative
  // to the bar's position.
  ops->screenToClient(window, area.x, area.y);
  struct Axis {
    int bar;
    int32_t from, length, room;
  } axes[] = {{sb::Horz, area.x, area.width, view.width}, {sb::Vert, area.y, area.height, view.height}};
  for (const Axis& axis : axes) {
    int32_t minimum = 0, maximum = 0, position = 0, track = 0;
    if (!ops->scrollInfo(window, axis.bar, minimum, maximum, position, track) || maximum <= minimum) continue;
    // The view moves by as much as the control lies beyond one of its edges.
    int32_t shift = 0;
    // In a view of 300, a control at 280 with length 40 gives a shift of 20, and one at -15 gives
    // -15. A control longer than the view is aligned by its start.
    if (axis.from < 0 || axis.length > axis.room)
      shift = axis.from;
    else if (axis.from + axis.length > axis.room)
      shift = axis.from + axis.length - axis.room;
    if (shift != 0) scrollTo(window, axis.bar, position + shift);
  }
}
