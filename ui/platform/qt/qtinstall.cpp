// Qt backend: the display test, the application object and the installed table.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QWindow>
#include <cctype>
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

// The window system shows an empty window title as the application's name;
// a form's title must be what the form asks for, so the name is made empty
// (`name` is the argv[0] the application was made with). The X11 window
// class is fixed at the first native window, made here while the name is
// still there.
void keepEmptyTitles(char* name) {
  QWindow probe;
  probe.create();
  probe.destroy();
  name[0] = '\0';
  QCoreApplication::setApplicationName(QString());
}

// Whether a platform plugin with the key `name` is installed where Qt looks
// for one; its metadata is read without loading it.
bool pluginInstalled(const QString& name) {
  QStringList folders;
  if (const char* own = environment("QT_QPA_PLATFORM_PLUGIN_PATH")) folders << QString::fromLocal8Bit(own);
  for (const QString& path : QCoreApplication::libraryPaths()) folders << path + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      if (!QLibrary::isLibrary(file.fileName())) continue;
      QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
      QJsonArray keys = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
      for (const QJsonValue key : keys)
        if (key.toString().compare(name, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

// Whether the platform of one list entry ("name" or "name:options") starts
// here. Only platforms whose start can be checked beforehand count: Qt ends
// the process when a platform fails, and the others (framebuffers, EGL
// devices) fail inside Qt.
bool entryUsable(const std::string& entry) {
  std::string name = entry.substr(0, entry.find(':'));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool reachable = false;
  if (name == "offscreen" || name == "minimal")
    reachable = true;
  else if (name == "xcb")
    reachable = x11Available();
  else if (name.rfind("wayland", 0) == 0)
    reachable = waylandAvailable();
  return reachable && pluginInstalled(QString::fromStdString(name));
}

// The platform Qt is to start: the first usable entry of QT_QPA_PLATFORM (a
// ";" list, as Qt reads it), or without that variable the session's own
// display; empty when none can start.
std::string chosenPlatform() {
  std::string list;
  if (const char* qpa = environment("QT_QPA_PLATFORM"))
    list = qpa;
  else
    list = "wayland;xcb";
  for (size_t from = 0; from <= list.size();) {
    size_t end = list.find(';', from);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(from, end - from);
    if (!entry.empty() && entryUsable(entry)) return entry;
    from = end + 1;
  }
  return {};
}

}  // namespace

bool platformQtDisplayAvailable() { return !chosenPlatform().empty(); }

bool platformQtInstall() {
  if (installed) return true;
  if (QApplication::instance() == nullptr) {
    // Qt is told the checked platform, so it never tries one that fails.
    // The words live as long as the application; Qt takes the option out.
    static std::string platformName;
    platformName = chosenPlatform();
    if (platformName.empty()) return false;
    static char name[] = "hostsync";
    static char option[] = "-platform";
    static int argc;
    static char* argv[4];
    std::strcpy(name, "hostsync");
    argc = 3;
    argv[0] = name;
    argv[1] = option;
    argv[2] = platformName.data();
    argv[3] = nullptr;
    ownApplication = new QApplication(argc, argv);
    keepEmptyTitles(name);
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
