// Qt backend of the windowing platform: installation at start and release at the end.
#pragma once

#include "ui/platform/platform.h"

// Installs the Qt 6 Widgets backend (creating the application object when
// there is none) and the message box of the error display, but only when a
// display can be opened: an entry of QT_QPA_PLATFORM (a ";" list) that is
// "offscreen", "minimal", or "xcb" or "wayland..." with its display reachable,
// its plugin installed; without the variable a reachable Wayland socket
// (WAYLAND_DISPLAY) or X11 display (DISPLAY). Qt starts with the first such
// entry. Never aborts: without one it installs nothing and gives false, and
// screens then answer 143.
bool platformQtInstall();
// Destroys the remaining windows and backend objects, removes the backend and
// the message box, and deletes the application object if it made it.
void platformQtShutdown();
// Whether the environment names a display that can be opened (the test of
// platformQtInstall, without installing anything).
bool platformQtDisplayAvailable();

// The backend as a plugin (a shared module loaded when the first window is
// needed): its one exported symbol, kQtPluginEntry, is a function that gives
// this table. The module resolves platformInstall in the program that loads it.
struct QtPlugin {
  bool (*install)();  // platformQtInstall
  void (*shutdown)();
  // Saves a picture of the window as a PNG file; false when it cannot.
  bool (*picture)(WinHandle window, const char* path);
  // Calls `fn` once after `milliseconds`, from the event loop.
  void (*after)(int milliseconds, void (*fn)());
};
using QtPluginEntry = const QtPlugin* (*)();
inline constexpr const char* kQtPluginEntry = "hostsyncQtPlugin";
inline constexpr const char* kQtPluginFile = "libhostsync-qt.so";
