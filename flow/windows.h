// The window system of a run: started when the first window is needed, a Qt window or the terminal.
#pragma once

#include "ui/platform/qt/platform_qt.h"

// Routes message boxes to the window layer and lets the first window open
// the window system: the Qt backend (a plugin loaded then) when a display is
// named and can be used, else the terminal when standard input and output
// are one; else none, and forms and boxes answer 143.
void windowsStart();
// Ends what windowsStart started (and the window system, if it was opened).
void windowsStop();
// The loaded Qt plugin, nullptr while the window system in use is not Qt.
const QtPlugin* windowsQt();
