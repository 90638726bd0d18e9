// Qt backend internals shared between its files (plain declarations only).
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

// Each file fills its part of the table.
void qtFillPaintOps(PlatformOps& ops);
void qtFillWindowOps(PlatformOps& ops);
void qtFillDialogOps(PlatformOps& ops);

// The widget behind a window (a QWidget*), nullptr for none.
void* qtWidgetOf(WinHandle window);

// A drawing surface over a painter (a QPainter*, may be null for a colour
// request) and its widget (a QWidget*); released with qtPaintClose.
PaintDc qtPaintOpen(void* painter, void* widget);
void qtPaintClose(PaintDc dc);
// The colours a procedure set on a surface.
bool qtPaintTextColour(PaintDc dc, uint32_t& colour);
bool qtPaintBackColour(PaintDc dc, uint32_t& colour);
// The colour of a brush; false for another object.
bool qtBrushColour(GdiHandle brush, uint32_t& colour);
// A font object's font applied to a widget (a QWidget*).
void qtApplyFont(GdiHandle font, void* widget);

// Destroys every window and object still alive (shutdown).
void qtWindowsShutdown();
void qtPaintShutdown();
