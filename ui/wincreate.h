// Window creation: top-level windows, form windows sized in cells, placement and scrolling.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/platform/platform.h"

// Registers the class when needed (the colour index, when not 0xFFFF, is
// appended to the name and gives the background) and creates a top-level
// window owned by the top window; the modal style bit 0x80 disables the top
// window first. A width or height of 0xFFFF takes the platform's default.
// The new window is raised and pushed with tag 0xFFFF. nullptr when it cannot
// be made or the window stack is full (the window is then destroyed again
// and the disabled window enabled), or without a backend.
WinHandle WinCreate(StrRef className, uint16_t colourIndex, StrRef title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, WinProc proc);

// What a form window is made from.
struct FormWindowSpec {
  uint16_t kind;        // window kind with flags
  uint16_t placeFlags;  // for WinPlace
  StrRef title;
  bool hasMenu;
  uint16_t cols, rows;  // 0xFFFF: those of FormGeometry
  uint16_t background;  // colour index, 0xFFFF: the system colour list's
  WinProc proc;
};
// Sizes and places a form window from the cell geometry and creates it. On
// failure nullptr, and `failure` (when given) receives 163 for an
// unrecognised kind or empty class name, 143 without a backend, 179 when the
// window cannot be made.
WinHandle ScreenCreateWin(const FormWindowSpec& form, RunCode* failure);

// Placement flags of WinPlace.
namespace placeFlag {
constexpr uint16_t BesideFocus = 0x40;  // beside the control that has the focus
constexpr uint16_t ScreenRight = 0x100;  // x from the screen's width
}  // namespace placeFlag

// The position for the next window (packed as a position: y low, x high).
uint32_t WinPlace(uint16_t flags);
// Resets the cascade counter (run at the context's release).
void WinPlaceReset();

// Which scroll bars `content` needs inside `view` (both packed sizes): bit 0
// of the low half the horizontal bar, of the high half the vertical one.
// With a window, the needed bars are shown with the range 0 to content minus
// view and the others hidden.
uint32_t WinScrollSetup(WinHandle window, uint32_t content, uint32_t view);
// Moves the view of a bar (sb::Horz or sb::Vert) by a request of namespace sb
// (thumb requests take the tracked position); other requests do nothing.
void WinScroll(WinHandle window, int bar, int request);
// Moves the view of a scrolled window so that its child `control` lies
// inside it, as far as the bars' ranges allow (a control larger than the
// view shows its top left). Nothing without bars or for a window's own view.
void WinScrollToShow(WinHandle window, WinHandle control);
