// Fuzz scratch folder: where the targets that read files keep them, away from the user's own.
//
// Made once per process under the temporary folder and removed at exit. The
// process works in its "work" subfolder (the files an input names), and the
// per-user folders (HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME,
// TEMP) point into it, so no input reads or writes the user's files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/strref.h"

namespace fuzzScratchDetail {

inline std::filesystem::path makeScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hostsync-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::path root = pattern;
  for (const char* sub : {"work", "home", "config", "state", "data", "temp"})
    std::filesystem::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("TEMP", (root / "temp").c_str(), 1);
  if (chdir((root / "work").c_str()) != 0) std::abort();
  static const std::filesystem::path kept = root;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
  });
  return root;
}

}  // namespace fuzzScratchDetail

// The scratch folder (made on first use); the working folder is its "work".
inline const std::filesystem::path& fuzzScratch() {
  static const std::filesystem::path root = fuzzScratchDetail::makeScratch();
  return root;
}

// Writes `bytes` to `name` in the working folder.
inline void fuzzScratchWrite(const std::string& name, StrRef bytes) {
  std::ofstream(fuzzScratch() / "work" / name, std::ios::binary).write(bytes.ptr, bytes.len);
}

// Empties the working folder, the temporary folder and the state folder
// (log, markers) after an input; the configuration (the key) stays.
inline void fuzzScratchClear() {
  std::error_code ignored;
  for (const char* sub : {"work", "temp", "state"})
    for (const auto& entry : std::filesystem::directory_iterator(fuzzScratch() / sub, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
}
