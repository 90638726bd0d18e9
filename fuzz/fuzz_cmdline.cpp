// Fuzz target: the command line: building it, its words, settings and flags, and the elevated instance's arguments.
//
// Input: two bytes of flags (low byte first), then the process's arguments
// separated by zero bytes. They are read for GNU options (--help, --file
// and the like) as the program's entry does, and the words it gives are
// joined into the command line, which is also normalised from its raw text
// as one; the last argument is then looked up as
// a setting and a flag name, every option and flag is read, and the hosts
// paths that an elevated "/confirm" instance takes from its arguments (FILE,
// HOSTSCOPY, the temporary copy) are worked out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "flow/hostspath.h"
#include "flow/hostswrite.h"
#include "flow/options.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"

namespace {

void readLine(StrRef name, uint16_t flags) {
  uint16_t mark = tempMark();
  fuzzCheckResult(mark, cmdLine());
  fuzzCheckResult(mark, cmdProgram(flags & (cmdWord::Second | cmdWord::FolderOnly)));
  fuzzCheckResult(mark, cmdArguments());
  fuzzCheckResult(mark, cmdSetting(name));
  for (uint16_t n = 0; n <= cmdOpt::Delay + 1; ++n) fuzzCheckResult(mark, cmdOption(n));
  for (uint16_t n = 0; n <= cmdFlagNo::Confirm + 1; ++n) cmdFlag(n);
  cmdHas(name);
  // What the elevated instance finds its files by.
  fuzzCheckResult(mark, cmdSetting(kCopySetting));
  fuzzCheckResult(mark, hostsPath(hostsFile::System));
  fuzzCheckResult(mark, hostsPath(hostsFile::Copy));
  if (tempMark() != mark) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  std::vector<std::string> given(1);
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0)
      given.emplace_back();
    else
      given.back().push_back(static_cast<char>(data[i]));
  }
  std::vector<const char*> args;
  for (const std::string& word : given) args.push_back(word.c_str());
  std::string raw(reinterpret_cast<const char*>(data + 2), size - 2);
  StrRef rawText{raw.data(), static_cast<uint16_t>(raw.size() > 0xFFFF ? 0xFFFF : raw.size())};
  const std::string& last = given.back();
  StrRef name{last.data(), static_cast<uint16_t>(last.size() > 0xFFFF ? 0xFFFF : last.size())};
  fuzzScratch();
  {
    FuzzRun run;
    if (run.ready) {
      uint16_t mark = tempMark();
      fuzzCheckResult(mark, cmdLineBuild(rawText));
      OptionsResult options = optionsRead(static_cast<int>(args.size()), args.data());
      std::vector<const char*> words;
      for (const std::string& word : options.words) words.push_back(word.c_str());
      if (options.action != OptionsAction::Run) words = args;
      StrRef line = cmdLineBuildArgs(static_cast<int>(words.size()), words.data());
      if (strValid(line) == 0 && listSet(list::Environment, env::CommandLine, line) == 0) {
        tempRelease(mark);
        readLine(name, flags);
      }
      tempRelease(mark);
    }
  }
  fuzzScratchClear();
  return 0;
}
