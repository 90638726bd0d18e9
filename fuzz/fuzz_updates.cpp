// Fuzz target: update-script names and marker names.
//
// Input: two bytes of flags (unused), the credential text of the connection,
// a zero byte, then file names separated by LF. Each name becomes a script
// ("SELECT 1;") in the definition folder; the pending scripts are then
// looked for, their markers named from the credentials' host and database
// and created in the marker folder, and the first script run (without a
// connection it fails with 162, which ends the run). Each name is also made
// a marker name directly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "data/credentials.h"
#include "data/updates.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"

namespace {

// The scripts, in "temp/defs" (the markers go to the state folder, emptied
// after every input too).
void writeScripts(StrRef names, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "defs");
  std::string name;
  for (uint16_t i = 0; i <= names.len; ++i) {
    if (i < names.len && names.ptr[i] != '\n') {
      name.push_back(names.ptr[i]);
      continue;
    }
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
      fuzzScratchWrite("../temp/defs/" + name, "SELECT 1;"_sr);
    name.clear();
  }
}

StrRef textOf(const std::string& s) { return StrRef{s.data(), static_cast<uint16_t>(s.size())}; }

void markerNames(StrRef credentials, StrRef names) {
  uint16_t mark = tempMark();
  Credentials values;
  if (credentialsRead(credentials, values) == 0) {
    uint16_t read = tempMark();
    fuzzCheckResult(read, sqlUpdateMarkerName(values.host, values.database, names));
  }
  tempRelease(mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  std::filesystem::path folder = fuzzScratch() / "temp";
  writeScripts(input.second, folder);
  std::string defs = (folder / "defs").string();
  {
    FuzzRun run;
    if (run.ready && listSet(list::Environment, env::AppFolders, textOf(defs)) == 0) {
      uint16_t mark = tempMark();
      runSqlUpdatesFor(input.first);
      markerNames(input.first, input.second);
      if (tempMark() != mark) __builtin_trap();
    }
  }
  fuzzScratchClear();
  return 0;
}
