// Windowing platform: the installed backend and the answer without a display.
#include "ui/platform/platform.h"

#include <cstdio>

#include "core/errors.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/tempstack.h"

namespace {

const PlatformOps* installed = nullptr;

}  // namespace

void platformInstall(const PlatformOps* ops) { installed = ops; }

const PlatformOps* platform() { return installed; }

RunCode platformRequire() {
  if (installed != nullptr) return 0;
  errorRecord(rc::ScreenEnviron, area::Screens);
  uint16_t mark = tempMark();
  StrRef text = errorMessage(rc::ScreenEnviron);
  if (strValid(text) || text.len == 0) text = errorNameEnglish(rc::ScreenEnviron);
  std::fwrite(text.ptr, 1, text.len, stderr);
  std::fputs(" (no display)\n", stderr);
  logWrite(text);
  tempRelease(mark);
  return rc::ScreenEnviron;
}
