// Qt backend: the display test, the application object and the installed table.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "ui/platform/qt/platform_qt.h"
#include "ui/platform/qt/qtshared.h"

namespace {

PlatformOps table{};
bool installed = false;
QApplication* ownApplication = nullptr;

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

// Whether a Unix socket at `path` (a leading "@" names an abstract one)
// accepts a connection.
bool socketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (path[0] == '@')
    address.sun_path[0] = 0;
  else
    length += 1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  close(fd);
  return answered;
}

// A local X display (":N" or "unix:N", screen suffix allowed) must answer on
// its socket; a display on another host is taken on trust.
bool x11Available() {
  const char* display = environment("DISPLAY");
  if (display == nullptr) return false;
  std::string text = display;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  std::string number = text.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (!host.empty() && host != "unix") return true;
  std::string path = "/tmp/.X11-unix/X" + number;
  return socketAnswers("@" + path) || socketAnswers(path);
}

bool waylandAvailable() {
  const char* name = environment("WAYLAND_DISPLAY");
  if (name == nullptr) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* runtime = environment("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    path = std::string(runtime) + "/" + path;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && socketAnswers(path);
}

}  // namespace

bool platformQtDisplayAvailable() {
  // Qt ends the process when its platform cannot start, so it is asked to
  // start only where it can.
  if (const char* qpa = environment("QT_QPA_PLATFORM")) {
    std::string name = qpa;
    name = name.substr(0, name.find(':'));
    if (name == "xcb") return x11Available();
    if (name.rfind("wayland", 0) == 0) return waylandAvailable();
    return true;
  }
  return waylandAvailable() || x11Available();
}

bool platformQtInstall() {
  if (installed) return true;
  if (QApplication::instance() == nullptr) {
    if (!platformQtDisplayAvailable()) return false;
    static int argc = 1;
    static char name[] = "hostsync";
    static char* argv[] = {name, nullptr};
    ownApplication = new QApplication(argc, argv);
  }
  table = PlatformOps{};
  qtFillPaintOps(table);
  qtFillWindowOps(table);
  qtFillDialogOps(table);
  platformInstall(&table);
  installed = true;
  return true;
}

void platformQtShutdown() {
  if (!installed) return;
  qtWindowsShutdown();
  qtPaintShutdown();
  platformInstall(nullptr);
  installed = false;
  delete ownApplication;
  ownApplication = nullptr;
}
