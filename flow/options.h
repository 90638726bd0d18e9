// hostsync's command line in the GNU manner: --help, --version and long options beside the /NAME: settings.
#pragma once

#include <string>
#include <vector>

#include "core/strref.h"

// What the command line asks for.
enum class OptionsAction { Run, Help, Version, Bad };

struct OptionsResult {
  OptionsAction action;
  std::vector<std::string> words;  // Run: the program path and its words, long options rewritten
  std::string problem;             // Bad: what is wrong, for standard error
};

// Reads argv: "--help", "-h" and "/?" ask for the usage, "--version" for the
// version; "--file", "--host", "--sqlhost", "--database" and "--user" take a
// value (the next word or after "="), kept exactly as written: it becomes a
// quoted "/NAME:'value'" setting. "--reset" becomes the flag "reset" and
// "--dry-run" the flag "dryrun". Any other word passes unchanged. Bad for an
// unknown long option, a missing value or a value holding both quote kinds.
OptionsResult optionsRead(int argc, const char* const* argv);

// The version number ("1.0.0") and the usage text, for standard output.
const char* optionsVersion();
const char* optionsUsage();

// Whether the run is a dry run (the flag "dryrun").
bool optionsDryRun();
