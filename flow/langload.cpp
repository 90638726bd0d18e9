// The language of the messages: the installed English text, chosen by the locale.
#include "flow/langload.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/lists.h"

namespace {

bool spanishWanted() {
  if (const char* chosen = std::getenv("HOSTSYNC_LANG"); chosen && chosen[0])
    return std::string(chosen).rfind("es", 0) == 0;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && value[0]) return std::string(value).rfind("es", 0) == 0;
  }
  return false;
}

std::string programFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// A UTF-8 line as Latin-1 with its escapes resolved; characters beyond
// Latin-1 become "?".
std::string latin1(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    if (byte == '\\' && i + 1 < line.size()) {
      char next = line[++i];
      out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((byte & 0xE0) == 0xC0 && i + 1 < line.size()) {
      unsigned value = (byte & 0x1Fu) << 6 | (static_cast<unsigned char>(line[++i]) & 0x3Fu);
      out += value <= 0xFF ? static_cast<char>(value) : '?';
    } else if (byte >= 0xC0) {
      while (i + 1 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xC0) == 0x80) ++i;
      out += '?';
    }
  }
  return out;
}

}  // namespace

RunCode langLoadForLocale() {
  if (spanishWanted()) return 0;
  std::string folder = programFolder();
  std::ifstream in(folder + "messages.en");
  if (!in) in.open(folder + "../share/hostsync/messages.en");
  if (!in) return 0;
  // The language text: each record a zero byte, the four-digit code, a
  // blank and the message.
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 5 || line[0] == '#') continue;
    text += '\0';
    text += latin1(line);
  }
  if (text.size() > 0xFFFF) return rc::OutOfMemory;
  return listSet(list::Language, lang9::LanguageText, StrRef{text.data(), static_cast<uint16_t>(text.size())});
}
