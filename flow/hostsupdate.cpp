// Hosts-file updater: the host pattern, host matching and the new hosts text built from the table "hosts".
#include "flow/hostsupdate.h"

#include <cstdio>
#include <cstring>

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
#include "data/connection.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/sqlvalue.h"
#include "files/wholefile.h"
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
constexpr uint32_t kTextMax = 65535;

bool hasWildcard(StrRef s) { return std::memchr(s.ptr, '*', s.len) || std::memchr(s.ptr, '?', s.len); }

// The error detail as it stands, pushed, so that a step that may add to it
// without failing the run can put it back.
StrRef detailSaved() {
  if (tempPush(errorDetailText()) != 0) return kEmpty;
  return tempTop();
}

// The nickname: config.txt, unless "reset" asks again; else the form's
// answer, remembered in hostsconfig.txt. Pushed; empty when none was given.
StrRef nickname() {
  uint16_t mark = tempMark();
  StrRef detail = detailSaved();
  bool recorded = errorLast().code != 0;
  StrRef name = kEmpty;
  if (!cmdFlag(cmdFlagNo::Reset)) {
    // An editor's final line end belongs to the file, not to the name.
    StrRef file = userFile(userDir::Config, kNicknameFile);
    StrRef read = strValid(file) ? file : fileReadAll(file, 0, 0xFFFF);
    if (strValid(read) == 0) name = strTrim(read, kEdgeBytes, trimSide::Both);
    if (strValid(name)) name = kEmpty;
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

// The new text, built outside the stack: the table reads push and release
// their own strings all the time.
struct HostsText {
  char bytes[kTextMax];
  uint32_t len;
  bool overflow;
};
HostsText gText;

void textAdd(StrRef s) {
  if (gText.overflow || strValid(s)) return;
  if (gText.len + s.len > kTextMax) {
    gText.overflow = true;
    return;
  }
  std::memcpy(gText.bytes + gText.len, s.ptr, s.len);
  gText.len += s.len;
}

bool cleanField(StrRef s) {
  if (s.len == 0) return false;
  for (uint16_t i = 0; i < s.len; ++i)
    if (s.at(i) <= ' ' || s.at(i) == 0x7F) return false;
  return true;
}

void logLeftOut(StrRef name) {
  char line[160];
  int len = std::snprintf(line, sizeof line, "buildHostsText: row left out (empty or bad name or address): ");
  for (uint16_t i = 0; i < name.len && len < static_cast<int>(sizeof line) - 1; ++i)
    line[len++] = name.at(i) < ' ' || name.at(i) == 0x7F ? '?' : name.ptr[i];
  logWrite(StrRef{line, static_cast<uint16_t>(len)});
}

// Appends the managed line of the row just read (the current slot's row 0).
void addRowLine(StrRef name) {
  uint16_t mark = tempMark();
  StrRef address = sqlValue(0, 1, kCurrentSlot);
  StrRef trimmed = strValid(address) ? kEmpty : strTrimView(address, isBlank);
  if (cleanField(name) && cleanField(trimmed)) {
    textAdd(trimmed);
    textAdd("\t"_sr);
    textAdd(name);
    textAdd("\n"_sr);
  } else {
    logLeftOut(name);
  }
  tempRelease(mark);
}

// Whether the table has a row for the host of a file line. Hosts that no
// key lookup could find exactly (too long for the key, control bytes, which
// the lookup would cut at) are foreign.
RunCode hostInTable(StrRef host, uint16_t file) {
  if (host.len == 0 || host.len > keyWidth(file, 1, 0)) return readStatus::NotFound;
  for (uint16_t i = 0; i < host.len; ++i)
    if (host.at(i) < ' ') return readStatus::NotFound;
  return selectByKey(kHostsTable, 1, host, 0);
}

// Step through the lines of the current text, keeping those not managed.
RunCode keepLines(StrRef current, StrRef pattern, uint16_t file) {
  uint32_t at = 0;
  while (at < current.len) {
    uint32_t end = at;
    while (end < current.len && current.ptr[end] != '\r' && current.ptr[end] != '\n') ++end;
    StrRef line{current.ptr + at, static_cast<uint16_t>(end - at)};
    at = end;
    if (at < current.len)
      at += current.ptr[at] == '\r' && at + 1 < current.len && current.ptr[at + 1] == '\n' ? 2 : 1;
    while (line.len > 0 && line.ptr[line.len - 1] == 0x1A) --line.len;

    bool keep = line.len == 0 || line.ptr[0] == '#';
    if (!keep) {
      const char* tab = static_cast<const char*>(std::memchr(line.ptr, '\t', line.len));
      StrRef host = kEmpty;
      if (tab != nullptr) {
        StrRef rest{tab + 1, static_cast<uint16_t>(line.len - (tab + 1 - line.ptr))};
        const char* next = static_cast<const char*>(std::memchr(rest.ptr, '\t', rest.len));
        host = strTrimView(StrRef{rest.ptr, static_cast<uint16_t>(next ? next - rest.ptr : rest.len)}, isBlank);
      }
      keep = !hostMatches(pattern, host);
      if (!keep) {
        RunCode found = hostInTable(host, file);
        RETURN_IF_ERROR(found);
        keep = found != 0;
      }
    }
    if (keep) {
      textAdd(line);
      textAdd("\n"_sr);
    }
  }
  return 0;
}

StrRef rightTrim(StrRef s) {
  while (s.len > 0 && isBlank(s.ptr[s.len - 1])) --s.len;
  return s;
}

// Every row whose name matches, in key order; status 2 ends the walk.
RunCode walkTable(StrRef pattern) {
  uint16_t mark = tempMark();
  StrRef after = " "_sr;
  for (bool first = true;; first = false) {
    RunCode code = selectNext(kHostsTable, after, readFlag::Next);
    if (code == readStatus::NotFound) break;
    if (code) {
      tempRelease(mark);
      return code;
    }
    StrRef raw = sqlValue(0, 0, kCurrentSlot);
    if (RunCode bad = strValid(raw)) {
      tempRelease(mark);
      return bad;
    }
    // The key comparison drops trailing blanks: a name that differs from the
    // last one only by them would be found again and again.
    if (!first && strEquals(rightTrim(raw), rightTrim(after))) {
      errorFail(rc::BadInputData, area::DataFile, strConcat("hosts: name with trailing blanks: "_sr, raw));
      tempRelease(mark);
      return rc::BadInputData;
    }
    StrRef name = strTrimView(raw, isBlank);
    if (hostMatches(pattern, name)) addRowLine(name);
    after = tempReleasePush(mark, raw);
    if (RunCode bad = strValid(after)) return bad;
  }
  tempRelease(mark);
  return 0;
}

RunCode readExact(StrRef pattern) {
  RunCode code = selectByKey(kHostsTable, 1, pattern, 0);
  if (code == readStatus::NotFound) return errorFail(rc::BadInputData, area::DataFile, pattern);
  if (code) return code;
  uint16_t mark = tempMark();
  StrRef raw = sqlValue(0, 0, kCurrentSlot);
  code = strValid(raw);
  if (code == 0) addRowLine(strTrimView(raw, isBlank));
  tempRelease(mark);
  return code;
}

}  // namespace

HostsSettings hostsSettings() { return HostsSettings{kDomainLabel, kMaintenanceUser}; }

bool hostMatches(StrRef pattern, StrRef host) {
  if (strValid(pattern) || strValid(host)) return false;
  if (nameMatches(pattern, host)) return true;
  uint16_t mark = tempMark();
  StrRef dotted = strConcat("."_sr, host);
  bool matched = strValid(dotted) == 0 && nameMatches(pattern, dotted);
  tempRelease(mark);
  return matched;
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

StrRef buildHostsText(StrRef current) {
  if (RunCode code = strValid(current)) return strError(code);
  TempScope scope;
  StrRef pattern = hostPattern();
  if (RunCode code = strValid(pattern)) return strError(code);
  uint16_t file = fileNumber(kHostsTable);
  if (file == 0 || file > numFileCount()) {
    return strError(errorFail(rc::BadInputData, area::DataFile, "hosts: no table \"hosts\" in the database"_sr, true));
  }
  statusPopupShow(kStatusText);
  gText.len = 0;
  gText.overflow = false;
  RunCode code = keepLines(current, pattern, file);
  if (code == 0) code = hasWildcard(pattern) ? walkTable(pattern) : readExact(pattern);
  statusPopupClose();
  if (code == 0 && gText.overflow)
    code = errorFail(rc::OutOfMemory, area::DataFile, "hosts: the new text passes 65535 bytes"_sr, true);
  if (code) return strError(code);
  return scope.result(StrRef{gText.bytes, static_cast<uint16_t>(gText.len)});
}
