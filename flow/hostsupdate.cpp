// Hosts-file updater: the host pattern, host matching and the new hosts text built from the table "hosts".
#include "flow/hostsupdate.h"

#include <bitset>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/userdirs.h"
#include "data/numfiles.h"
#include "files/wholefile.h"
#include "flow/hostsline.h"
#include "flow/hostslimits.h"
#include "flow/hostsread.h"
#include "flow/hostsvalid.h"
#include "ui/formrun.h"
#include "ui/statuspopup.h"

// Chosen when the installation is built (CMake cache variables of the same names).
#ifndef HOSTSYNC_DOMAIN_LABEL
#define HOSTSYNC_DOMAIN_LABEL "lan"
#endif
#ifndef HOSTSYNC_MAINTENANCE_USER
#define HOSTSYNC_MAINTENANCE_USER "tirel"
#endif

namespace {

constexpr StrRef kDomainLabel = StrRef{HOSTSYNC_DOMAIN_LABEL, sizeof HOSTSYNC_DOMAIN_LABEL - 1};
constexpr StrRef kMaintenanceUser = StrRef{HOSTSYNC_MAINTENANCE_USER, sizeof HOSTSYNC_MAINTENANCE_USER - 1};
constexpr StrRef kHostsTable = "hosts"_sr;
constexpr StrRef kNicknameForm = "'Nick:':'A20'"_sr;
constexpr StrRef kStatusText = "Updating Hosts Addresses..."_sr;
constexpr StrRef kEdgeBytes = " \t\r\n"_sr;

bool hasWildcard(StrRef s) { return std::memchr(s.ptr, '*', s.len) || std::memchr(s.ptr, '?', s.len); }

// The error detail as it stands, pushed, so that a step that may add to it
// without failing the run can put it back.
StrRef detailSaved() {
  if (tempPush(errorDetailText()) != 0) return kEmpty;
  return tempTop();
}

// The content of the nickname file `name` (in the user's configuration
// folder) without blanks and line ends at its ends; empty when it is missing
// or unreadable. Pushed.
StrRef nicknameFrom(StrRef name) {
  uint16_t mark = tempMark();
  StrRef file = userFile(userDir::Config, name);
  // An editor's final line end belongs to the file, not to the name.
  StrRef read = strValid(file) ? file : fileReadAll(file, 0, 0xFFFF);
  StrRef nick = strValid(read) ? kEmpty : strTrim(read, kEdgeBytes, trimSide::Both);
  return tempResult(mark, strValid(nick) ? kEmpty : nick);
}

// The nickname: config.txt, else the form's answer remembered in
// hostsconfig.txt, unless "reset" asks again; else the form's answer, then
// remembered. Pushed; empty when none was given.
StrRef nickname() {
  uint16_t mark = tempMark();
  StrRef detail = detailSaved();
  bool recorded = errorLast().code != 0;
  StrRef name = kEmpty;
  if (!cmdFlag(cmdFlagNo::Reset)) {
    name = nicknameFrom(kNicknameFile);
    if (name.len == 0) name = nicknameFrom(kNicknameAnswerFile);
  }
  if (name.len == 0) {
    FormResult answer = RunForm(kEmpty, kNicknameForm, formflag::System);
    name = strValid(answer.values) ? kEmpty : strUnquote(strTrimView(answer.values, isBlank));
    if (strValid(name)) name = kEmpty;
    StrRef file = name.len > 0 ? userFile(userDir::Config, kNicknameAnswerFile) : kEmpty;
    if (name.len > 0 && strValid(file) == 0) writePrivateFile(file, name);
    // The form's own outcome plays no part in the run's.
    if (!recorded) errorRecord(0, 0);
  }
  errorDetail(0, detail, false);
  return tempResult(mark, name);
}

RunCode wildcardRefused(const char* label, StrRef what) {
  TempScope scope;
  StrRef detail = strConcat(strFromText(label), what);
  return errorFail(rc::PermissionDenied, area::ExecRunTime, strValid(detail) ? what : detail);
}

// Each comma item with a wildcard must end in the domain label, with no
// wildcard in the segment before it: one item without the label would
// otherwise open every domain.
RunCode checkPattern(StrRef pattern) {
  uint16_t items = strItemCount(pattern, ',');
  for (uint16_t n = 1; n <= items; ++n) {
    StrRef item = strItemSpan(pattern, ',', n);
    if (strValid(item) || !hasWildcard(item)) continue;
    uint16_t segments = strItemCount(item, '.');
    if (segments < 2 || !strEquals(strItemSpan(item, '.', segments), kDomainLabel))
      return wildcardRefused("wilcard 1 (Check quotes):", pattern);
    StrRef nick = strItemSpan(item, '.', segments - 1);
    if (hasWildcard(nick)) return wildcardRefused("wilcard 2:", nick);
  }
  return 0;
}

// The database user of the first connection, a view into `credentials`.
StrRef connectedUser(StrRef credentials) {
  StrRef user = strTrimView(strItemSpan(credentials, ',', 3), isBlank);
  if (strValid(user)) return kEmpty;
  if (user.len >= 2 && (user.ptr[0] == '\'' || user.ptr[0] == '"') && user.ptr[user.len - 1] == user.ptr[0])
    return StrRef{user.ptr + 1, static_cast<uint16_t>(user.len - 2)};
  return user;
}

// A value for a log line: at most 80 bytes, control bytes shown as "?".
void logValue(std::string& line, std::string_view value) {
  for (size_t i = 0; i < value.size() && i < 80; ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    line += c < ' ' || c == 0x7F ? '?' : value[i];
  }
}

void logLeftOut(const char* reason, std::string_view name, std::string_view address) {
  std::string line = "buildHostsText: row left out (";
  line += reason;
  line += "): ";
  logValue(line, name);
  line += " ";
  logValue(line, address);
  logWrite(StrRef{line.data(), static_cast<uint16_t>(line.size() < 0xFFFF ? line.size() : 0xFFFF)});
}

// A text that would pass the cap says so by itself.
RunCode tooLarge(const char* what) {
  TempScope scope;
  return errorFail(rc::OutOfMemory, area::DataFile, strConcat(strFromText(what), " passes 64 MiB"_sr), true);
}

// The fresh lines of the rows a pattern takes, in row order, and their names
// in lower case side by side (each ending at its `ends` entry), as the
// resolver compares names.
struct Renewal {
  std::string lines;
  std::string names;
  std::vector<size_t> ends;
  bool found = false;  // the pattern took a row, good or bad
};

// The text after "*." of a pattern "*.REST" with no other wildcard, comma or
// separator of "/" segments, else empty. Such a pattern is what ordinary
// users have, and its matches are plain: the "*" takes every segment before
// REST, so a name matches it, or "." and the name does, when the name ends in
// ".REST" or is REST.
StrRef starDotRest(StrRef pattern) {
  if (pattern.len < 3 || pattern.ptr[0] != '*' || pattern.ptr[1] != '.') return kEmpty;
  for (uint16_t i = 2; i < pattern.len; ++i)
    if (std::strchr("*?,/\\", pattern.ptr[i]) != nullptr) return kEmpty;
  return StrRef{pattern.ptr + 2, static_cast<uint16_t>(pattern.len - 2)};
}

// hostMatches for a pattern already in lower case.
bool lowerMatches(StrRef lowPattern, StrRef host) {
  if (StrRef rest = starDotRest(lowPattern); rest.len > 0) {
    std::string_view name = host.view(), end = rest.view();
    if (name.size() == end.size()) return hostsSameName(name, end);
    return name.size() > end.size() && name[name.size() - end.size() - 1] == '.' &&
           hostsSameName(name.substr(name.size() - end.size()), end);
  }
  TempScope scope;
  StrRef lowHost = strCase(host, caseMode::Lower);
  bool matched = nameMatches(lowPattern, lowHost);
  if (!matched && strValid(lowHost) == 0) matched = nameMatches(lowPattern, strConcat("."_sr, lowHost));
  return matched;
}

// The rows that `pattern` takes (a pattern without wildcard: its own name,
// case aside), each checked: a good one into `out`, a bad one logged.
void renewRows(const HostsRows& rows, StrRef pattern, StrRef lowPattern, Renewal& out) {
  bool exact = !hasWildcard(pattern);
  for (size_t i = 0; i < rows.entries.size(); ++i) {
    HostsRow row = hostsRowAt(rows, i);
    if (row.tooLong) {
      logLeftOut("a value longer than 65535 bytes", row.name, row.address);
      continue;
    }
    std::string_view name = hostsTrim(row.name);
    StrRef nameRef{name.data(), static_cast<uint16_t>(name.size())};
    if (exact ? !hostsSameName(name, pattern.view()) : !lowerMatches(lowPattern, nameRef)) continue;
    out.found = true;
    std::string_view address = hostsTrim(row.address);
    const char* problem = hostsNameProblem(name);
    if (problem == nullptr) problem = hostsAddressProblem(address);
    if (problem != nullptr) {
      logLeftOut(problem, row.name, row.address);
      continue;
    }
    out.lines.append(address).append(1, '\t').append(name).append(1, '\n');
    hostsFoldAppend(out.names, name);
    out.ends.push_back(out.names.size());
  }
}

}  // namespace

HostsSettings hostsSettings() { return HostsSettings{kDomainLabel, kMaintenanceUser}; }

bool hostMatches(StrRef pattern, StrRef host) {
  if (strValid(pattern) || strValid(host)) return false;
  TempScope scope;
  return lowerMatches(strCase(pattern, caseMode::Lower), host);
}

StrRef hostPattern() {
  uint16_t mark = tempMark();
  StrRef given = cmdSetting("host"_sr);
  if (RunCode code = strValid(given)) return tempResult(mark, strError(code));
  StrRef pattern = given.len ? given : "*"_sr;
  StrRef credentials = listGet(list::Environment, env::Database);
  if (strEquals(connectedUser(credentials), kMaintenanceUser)) return tempResult(mark, pattern);
  if (given.len == 0) {
    StrRef nick = nickname();
    if (RunCode code = strValid(nick)) return tempResult(mark, strError(code));
    if (nick.len > 0) {
      StrBuild build = strBuildStart();
      strBuildAdd(build, "*."_sr);
      strBuildAdd(build, nick);
      strBuildByte(build, '.');
      strBuildAdd(build, kDomainLabel);
      pattern = strBuildEnd(build);
      if (RunCode code = strValid(pattern)) return tempResult(mark, strError(code));
    }
  }
  if (hasWildcard(pattern))
    if (RunCode code = checkPattern(pattern)) return tempResult(mark, strError(code));
  return tempResult(mark, pattern);
}

RunCode hostsTextFromRows(std::string_view current, StrRef pattern, const HostsRows& rows, std::string& text) {
  if (RunCode code = strValid(pattern)) return code;
  Renewal renewal;
  {
    TempScope scope;
    StrRef lowPattern = strCase(pattern, caseMode::Lower);
    if (RunCode code = strValid(lowPattern)) return code;
    renewRows(rows, pattern, lowPattern, renewal);
  }
  if (!hasWildcard(pattern) && !renewal.found) return errorFail(rc::BadInputData, area::DataFile, pattern);
  std::unordered_set<std::string_view> renewed(renewal.ends.size() * 2);
  // The lengths of the renewed names: most foreign lines are told apart by
  // their host's length alone, without folding and hashing it.
  std::bitset<kHostNameMax + 1> lengths;
  std::string_view names(renewal.names);
  for (size_t i = 0, at = 0; i < renewal.ends.size(); at = renewal.ends[i++]) {
    renewed.insert(names.substr(at, renewal.ends[i] - at));
    lengths.set(renewal.ends[i] - at);
  }
  text.clear();
  text.reserve(current.size() + renewal.lines.size() + 1);
  std::string key;
  for (size_t at = 0; at < current.size();) {
    std::string_view line = hostsLineNext(current, at);
    std::string_view host = hostsLineHost(line);
    bool renewedHost = false;
    if (host.size() <= kHostNameMax && lengths.test(host.size())) {
      key.clear();
      hostsFoldAppend(key, host);
      renewedHost = renewed.count(key) != 0;
    }
    if (!renewedHost) text.append(line).append(1, '\n');
  }
  if (text.size() + renewal.lines.size() > kHostsTextMax) return tooLarge("hosts: the new text");
  text += renewal.lines;
  return 0;
}

RunCode buildHostsText(std::string_view current, std::string& text) {
  TempScope scope;
  StrRef pattern = hostPattern();
  if (RunCode code = strValid(pattern)) return code;
  uint16_t file = fileNumber(kHostsTable);
  if (file == 0 || file > numFileCount())
    return errorFail(rc::BadInputData, area::DataFile, "hosts: no table \"hosts\" in the database"_sr, true);
  if (fieldCount(file) < 2)
    return errorFail(rc::BadInputData, area::DataFile,
                     "hosts: the table \"hosts\" needs a name and an address column"_sr, true);
  statusPopupShow(kStatusText);
  HostsRows rows;
  RunCode code = hostsTableRead(file, pattern, rows);
  statusPopupClose();
  if (code == 0) code = hostsTextFromRows(current, pattern, rows, text);
  return code;
}
