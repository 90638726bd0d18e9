// Windowing platform: the installed backend and the answer without a display.
#include "ui/platform/platform.h"

#include <cstdio>

#include "core/errors.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/tempstack.h"

namespace {

const PlatformOps* installed = nullptr;
PlatformOpener opener = nullptr;
bool opened = false;

}  // namespace

void platformInstall(const PlatformOps* ops) { installed = ops; }

const PlatformOps* platform() { return installed; }

void platformSetOpener(PlatformOpener fn) {
  opener = fn;
  opened = false;
}

const PlatformOps* platformOpen() {
  if (installed == nullptr && opener != nullptr && !opened) {
    opened = true;
    opener();
  }
  return installed;
}

RunCode platformRequire() {
  if (platformOpen() != nullptr) return 0;
  constexpr StrRef kMissing = "no display and no terminal: give the connection settings or remembered credentials"_sr;
  // The first error of a run is the one its end reports, with this detail;
  // after another error the reason is said here, once.
  bool first = errorLast().code == 0;
  errorRecord(rc::ScreenEnviron, area::Screens);
  if (first) {
    errorDetail(0, kMissing, false);
  } else {
    uint16_t mark = tempMark();
    StrRef name = errorName(rc::ScreenEnviron);
    if (strValid(name)) name = errorNameEnglish(rc::ScreenEnviron);
    std::fwrite(name.ptr, 1, name.len, stderr);
    std::fputs(": ", stderr);
    std::fwrite(kMissing.ptr, 1, kMissing.len, stderr);
    std::fputc('\n', stderr);
    tempRelease(mark);
  }
  logWrite(kMissing);
  return rc::ScreenEnviron;
}
