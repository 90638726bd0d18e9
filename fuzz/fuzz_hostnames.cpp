// Fuzz target: host patterns, nicknames and name matching.
//
// Input: two bytes of flags (low byte first), a first text, a zero byte, then
// a host name. Flag 1: the first text is the content of the nickname file
// (config.txt), else the "host" setting. Flag 2: the run is connected as the
// maintenance user, whose pattern is taken as it is. The pattern is built
// and checked, and the host is matched against it and against the first
// text as a list of name patterns.
#include <cstddef>
#include <cstdint>

#include "core/cmdline.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "flow/hostsupdate.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"

namespace {

constexpr uint16_t kFromNicknameFile = 1;
constexpr uint16_t kMaintenanceUser = 2;

bool blankOnly(StrRef s) {
  for (uint16_t i = 0; i < s.len; ++i)
    if (s.ptr[i] != ' ' && s.ptr[i] != '\t' && s.ptr[i] != '\r' && s.ptr[i] != '\n') return false;
  return true;
}

// The command line and the nickname file of the input; false when the
// updater would have to ask for a nickname with a form.
bool prepare(const FuzzInput& input) {
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildAdd(build, "hostsync"_sr);
  if (!(input.flags & kFromNicknameFile)) {
    strBuildAdd(build, " /host:'"_sr);
    strBuildAdd(build, input.first);
    strBuildByte(build, '\'');
  }
  StrRef line = cmdLineBuild(strBuildEnd(build));
  bool ready = strValid(line) == 0 && listSet(list::Environment, env::CommandLine, line) == 0;
  if (ready && (input.flags & kMaintenanceUser)) {
    StrRef user = strConcat("'host','database','"_sr, strConcat(hostsSettings().maintenanceUser, "',''"_sr));
    ready = strValid(user) == 0 && listSet(list::Environment, env::Database, user) == 0;
  }
  if (ready && (input.flags & kFromNicknameFile)) {
    fuzzScratchWrite(std::string(kNicknameFile.ptr, kNicknameFile.len), input.first);
    ready = !blankOnly(input.first);
  } else if (ready) {
    ready = cmdSetting("host"_sr).len > 0;
  }
  tempRelease(mark);
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  fuzzScratch();
  FuzzRun run;
  if (run.ready && prepare(input)) {
    uint16_t mark = tempMark();
    StrRef pattern = hostPattern();
    if (strValid(pattern) == 0) hostMatches(pattern, input.second);
    fuzzCheckResult(mark, pattern);
    hostMatches(input.first, input.second);
    nameMatches(input.first, input.second);
    if (tempMark() != mark) __builtin_trap();
  }
  fuzzScratchClear();
  return 0;
}
