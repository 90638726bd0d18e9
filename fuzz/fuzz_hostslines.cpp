// Fuzz target: the lines of a hosts file read by the hosts updater.
//
// Input: two bytes of flags (unused), the host pattern, a zero byte, then the
// hosts text. The pattern is the run's "host" setting and the table "hosts"
// is declared without a connection: every line is read and split, a line
// that the pattern claims ends the walk at the table read (162). Kept thin:
// it only hands the text to the public entry of the line reader.
#include <cstddef>
#include <cstdint>

#include "core/cmdline.h"
#include "core/lists.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "flow/hostsupdate.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"

namespace {

// The table "hosts" (name and address, keyed by the name), the command line
// "hostsync /host:'PATTERN'"; false when no pattern is read from it.
bool prepare(StrRef pattern) {
  if (declareFile(0, "hosts"_sr, kEmpty) != 0 || addField("name"_sr, 64, 'A') != 0 ||
      addField("address"_sr, 40, 'A') != 0 || defaultKeysUpTo(1) != 0)
    return false;
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildAdd(build, "hostsync /host:'"_sr);
  strBuildAdd(build, pattern);
  strBuildByte(build, '\'');
  StrRef line = cmdLineBuild(strBuildEnd(build));
  bool stored = strValid(line) == 0 && listSet(list::Environment, env::CommandLine, line) == 0;
  // Without a pattern the updater would ask for a nickname with a form.
  bool given = stored && cmdSetting("host"_sr).len > 0;
  tempRelease(mark);
  return given;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  FuzzRun run;
  if (!run.ready || !prepare(input.first)) return 0;
  uint16_t mark = tempMark();
  fuzzCheckResult(mark, buildHostsText(input.second));
  return 0;
}
