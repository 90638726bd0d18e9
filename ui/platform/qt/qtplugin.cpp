// Qt backend as a plugin: the entry table that the program finds in the loaded module.
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/platform/qt/platform_qt.h"
#include "ui/platform/qt/qtshared.h"

namespace {

bool picture(WinHandle window, const char* path) {
  auto* widget = static_cast<QWidget*>(qtWidgetOf(window));
  return widget != nullptr && widget->grab().save(QString::fromLocal8Bit(path), "PNG");
}

void after(int milliseconds, void (*fn)()) { QTimer::singleShot(milliseconds, fn); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const QtPlugin* hostsyncQtPlugin() {
  static const QtPlugin table{platformQtInstall, platformQtShutdown, picture, after};
  return &table;
}
