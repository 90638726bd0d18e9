// Fuzz target: form texts from outside (definition files, messages) parsed into form records.
//
// Input: two bytes of RunForm flags (low byte first), then the form text. No
// window is made: only the parse and layout run, and every parsed form is
// released again, leaving the stack as it was.
#include <cstddef>
#include <cstdint>

#include "core/tempstack.h"
#include "fuzz/fuzz_run.h"
#include "ui/formparse.h"
#include "ui/formrun.h"
#include "ui/formtypes.h"
#include "ui/geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FuzzRun run;
  if (!run.ready) return 0;
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  size_t length = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
  StrRef form{reinterpret_cast<const char*>(data + 2), static_cast<uint16_t>(length)};

  // The geometry a form build sets before it parses: 80 by 25 with margins.
  FormGeometryClear();
  FormGeometrySet(geom::Cols, 80);
  FormGeometrySet(geom::Rows, 25);
  uint16_t mark = tempMark();
  AcceptWinSelect(form, flags);
  if (tempMark() != mark) __builtin_trap();
  // The form records live in the context; the current form is process state.
  while (ScreenDefCurrent()) FormRelease();
  formCurrentSet(kNoForm, kNoForm);
  FormGeometryClear();
  return 0;
}
