// The window system of a run: started when the first window is needed, a Qt window or the terminal.
#include "flow/windows.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "ui/msgbox.h"
#include "ui/platform/term/platform_term.h"

namespace {

void* module = nullptr;
const QtPlugin* qt = nullptr;  // set while the Qt backend is installed

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Through sudo the display stays the invoking user's where sudo kept its
// name: its X authority and runtime folder are the user's too.
void invokingUserDisplay() {
  const char* uid = environment("SUDO_UID");
  const char* user = environment("SUDO_USER");
  if (uid == nullptr || user == nullptr || geteuid() != 0) return;
  if (environment("DISPLAY") && !environment("XAUTHORITY")) {
    if (const passwd* entry = getpwnam(user); entry && entry->pw_dir) {
      std::string authority = std::string(entry->pw_dir) + "/.Xauthority";
      if (exists(authority)) setenv("XAUTHORITY", authority.c_str(), 1);
    }
  }
  if (environment("WAYLAND_DISPLAY") && !environment("XDG_RUNTIME_DIR")) {
    std::string runtime = std::string("/run/user/") + uid;
    if (exists(runtime)) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
}

// The plugin beside the program (the build tree) or in its library folder.
void* loadPlugin() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return nullptr;
  self[n] = '\0';
  std::string folder(self);
  folder.erase(folder.rfind('/') + 1);
  for (const std::string& path : {folder + kQtPluginFile, folder + "../lib/hostsync/" + kQtPluginFile}) {
    if (!exists(path)) continue;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    std::fprintf(stderr, "hostsync: %s\n", dlerror());
  }
  return nullptr;
}

bool openQt() {
  // Nothing names a display: Qt is not even loaded.
  if (!environment("QT_QPA_PLATFORM") && !environment("DISPLAY") && !environment("WAYLAND_DISPLAY"))
    return false;
  if (module == nullptr) module = loadPlugin();
  if (module == nullptr) return false;
  auto entry = reinterpret_cast<QtPluginEntry>(dlsym(module, kQtPluginEntry));
  const QtPlugin* plugin = entry ? entry() : nullptr;
  if (plugin == nullptr || !plugin->install()) return false;
  qt = plugin;
  return true;
}

void openWindows() {
  invokingUserDisplay();
  if (!openQt()) platformTermInstall();
}

}  // namespace

void windowsStart() {
  platformSetOpener(openWindows);
  MsgBoxInstall();
}

void windowsStop() {
  setMessageBoxHandler(nullptr);
  platformSetOpener(nullptr);
  if (qt != nullptr) qt->shutdown();
  qt = nullptr;
  platformTermShutdown();
  // The module stays mapped: Qt's own clean-up at exit may still run code of it.
}

const QtPlugin* windowsQt() { return qt; }
