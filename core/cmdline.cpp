// Command line and settings: the normalised command line, its words, its settings and its flags.
#include "core/cmdline.h"

#include <cstring>

#include "core/bytes.h"
#include "core/lists.h"
#include "core/params.h"
#include "core/paths.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/stritems.h"
#include "core/tempstack.h"

namespace {

// Normalises a stream of bytes into a StrBuild in one pass, so that even the
// longest command line needs no second copy on the stack: TAB outside quotes
// becomes a blank, a blank outside quotes that follows one is dropped, and
// leading blanks are dropped (trailing ones by finish()).
struct Normalizer {
  StrBuild build;
  char quote = 0;
  bool afterBlank = true;  // at the start, so leading blanks vanish

  void feed(char c) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      strBuildByte(build, c);
      return;
    }
    if (isBlank(c)) {
      if (!afterBlank) strBuildByte(build, ' ');
      afterBlank = true;
      return;
    }
    if (isQuote(c)) quote = c;
    afterBlank = false;
    strBuildByte(build, c);
  }

  void feed(StrRef s) {
    for (uint16_t i = 0; i < s.len; ++i) feed(s.ptr[i]);
  }

  // Trailing blanks and TABs go, those of an unclosed quote too.
  StrRef finish() {
    if (build.code == 0) {
      while (build.len > 0 && isBlank(build.bytes[build.len - 1]))
        --build.len;
    }
    return strBuildEnd(build);
  }
};

StrRef storedLine() { return listGet(list::Environment, env::CommandLine); }

bool isFlagLead(char c) { return c == ':' || c == ' ' || c == '&' || c == '/' || c == '-'; }

}  // namespace

StrRef cmdLineBuild(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  Normalizer normalizer{strBuildStart()};
  normalizer.feed(text);
  return normalizer.finish();
}

StrRef cmdLineBuildArgs(int count, const char* const* args) {
  if (args == nullptr || count < 0) return strError(rc::BadInputData);
  if (count == 0) return cmdLineBuild(kEmpty);

  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (args[i] == nullptr) return strError(rc::BadInputData);
    total += std::strlen(args[i]) + (i > 0 ? 1 : 0);
    if (total > 0xFFFF) return strError(rc::BadCommandLine);
  }
  StrRef program = strFromText(args[0]);
  bool quoteProgram = std::strpbrk(args[0], " \t") != nullptr && std::strchr(args[0], '"') == nullptr;
  if (quoteProgram && total + 2 > 0xFFFF) return strError(rc::BadCommandLine);

  // The last byte of the joined text is dropped when it is a control byte.
  const char* lastText = args[count - 1];
  size_t lastLen = std::strlen(lastText);
  bool dropLast = lastLen > 0 && static_cast<uint8_t>(lastText[lastLen - 1]) <= 13;

  Normalizer normalizer{strBuildStart()};
  for (int i = 0; i < count; ++i) {
    StrRef part = i == 0 ? program : strFromText(args[i]);
    if (i == count - 1 && dropLast) --part.len;
    if (i == 0 && quoteProgram) {
      normalizer.feed('"');
      normalizer.feed(part);
      normalizer.feed('"');
    } else {
      if (i > 0) normalizer.feed(' ');
      normalizer.feed(part);
    }
  }
  return normalizer.finish();
}

StrRef cmdLine() {
  uint16_t mark = tempMark();
  return tempResult(mark, storedLine());
}

StrRef cmdProgram(uint16_t flags) {
  TempScope scope;
  StrRef word = strItemSpan(storedLine(), ' ', (flags & cmdWord::Second) ? 2 : 1);
  word = strUnquote(strTrim(word, kEmpty, trimSide::Both));
  if (RunCode code = strValid(word)) return strError(code);
  if (flags & cmdWord::Second) {
    // A drive letter may carry ":"; any other ":" or "=" makes it a setting.
    uint16_t at = strFindAny(word, 0, ":="_sr, true);
    if (at != kNotFound && at != 1) word = kEmpty;
  }
  if (flags & cmdWord::FolderOnly) word = pathPart(word, pathBits::Drive | pathBits::Folder);
  return scope.result(word);
}

StrRef cmdArguments() {
  uint16_t mark = tempMark();
  StrRef line = storedLine();
  uint16_t blank = strFindChar(line, 0, ' ', false);
  if (blank == kNotFound) return tempResult(mark, kEmpty);
  StrRef rest{line.ptr + blank + 1, static_cast<uint16_t>(line.len - blank - 1)};
  return tempResult(mark, strTrim(rest, kEmpty, trimSide::Left));
}

StrRef cmdSetting(StrRef name) {
  if (RunCode code = strValid(name)) return strError(code);
  if (name.len == 0) return strError(rc::BadInputData);
  return paramValueAnyCase(storedLine(), name);
}

StrRef cmdOption(uint16_t n) {
  if (n == 0) return cmdArguments();
  StrRef option = strItemSpan(kCmdOptions, ',', n);
  if (option.len == 0) return strError(rc::BadInputData);
  uint16_t mark = tempMark();
  uint16_t alternatives = strItemCount(option, ';');
  for (uint16_t k = 1; k <= alternatives; ++k) {
    StrRef value = cmdSetting(strItemSpan(option, ';', k));
    if (strValid(value) || value.len != 0) return tempResult(mark, value);
    tempRelease(mark);
  }
  return tempResult(mark, kEmpty);
}

bool cmdFlag(uint16_t n) {
  StrRef flag = strItemSpan(kCmdFlags, ',', n);
  uint16_t alternatives = strItemCount(flag, ';');
  for (uint16_t k = 1; k <= alternatives; ++k) {
    if (cmdHas(strItemSpan(flag, ';', k))) return true;
  }
  return false;
}

bool cmdHas(StrRef name) {
  if (strValid(name) || name.len == 0) return false;
  uint16_t mark = tempMark();
  StrRef line = strCase(storedLine(), caseMode::Lower);
  StrRef word = strCase(name, caseMode::Lower);
  bool found = false;
  if (strValid(line) == 0 && strValid(word) == 0) {
    // Every occurrence is judged, so a word inside an earlier value (as in
    // "/host=resetpc /reset") does not hide the flag itself.
    uint16_t from = 0;
    while (!found) {
      uint16_t at = strFindTextFrom(line, from, word, false);
      if (at == kNotFound) break;
      from = static_cast<uint16_t>(at + 1);
      if (at == 0 || !isFlagLead(line.ptr[at - 1])) continue;
      uint32_t end = uint32_t{at} + word.len;
      found = end == line.len || line.ptr[end] == ' ';
    }
  }
  tempRelease(mark);
  return found;
}
