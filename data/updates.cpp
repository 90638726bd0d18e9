// SQL update scripts: the pending "update_??.sql" scripts, run once per host and database, with markers.
#include "data/updates.h"

#include <dirent.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/userdirs.h"
#include "data/connection.h"
#include "data/credentials.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "files/wholefile.h"
#include "lang/variables.h"

namespace {

// The installation's update scripts (a CMake setting).
#ifndef HOSTSYNC_UPDATES_DIR
#define HOSTSYNC_UPDATES_DIR "/usr/share/hostsync/updates"
#endif
constexpr const char* kInstalledScripts = HOSTSYNC_UPDATES_DIR;
constexpr StrRef kScriptPrefix = "update_"_sr;
constexpr StrRef kScriptSuffix = ".sql"_sr;
constexpr size_t kScriptNameLength = 13;  // "update_" + two bytes + ".sql"
constexpr StrRef kOpenTransaction = "the update script leaves a transaction open; it was rolled back"_sr;

bool isScriptName(const char* name) {
  return std::strlen(name) == kScriptNameLength &&
         std::memcmp(name, kScriptPrefix.ptr, kScriptPrefix.len) == 0 &&
         std::memcmp(name + 9, kScriptSuffix.ptr, kScriptSuffix.len) == 0;
}

// The script after `previous` in byte order (the first with an empty
// `previous`), copied into `next`; false when there is none. Each call reads
// the folder again, which keeps the listing free of any size limit.
bool nextScript(const char* folder, const char* previous, char* next) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (!isScriptName(entry->d_name)) continue;
    if (previous[0] != '\0' && std::memcmp(entry->d_name, previous, kScriptNameLength) <= 0) continue;
    if (found && std::memcmp(entry->d_name, next, kScriptNameLength) >= 0) continue;
    // Only files are scripts: a folder of that name is passed over.
    char path[4096 + kScriptNameLength + 2];
    std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::memcpy(next, entry->d_name, kScriptNameLength + 1);
    found = true;
  }
  closedir(dir);
  return found;
}

// The first application folder, zero-terminated; false when there is none
// (or it cannot be named).
bool applicationFolder(char* folder, size_t capacity) {
  StrRef first = strItemSpan(listGet(list::Environment, env::AppFolders), ',', 1);
  uint16_t start = 0, end = strValid(first) ? 0 : first.len;
  while (start < end && first.ptr[start] == ' ') ++start;
  while (end > start && first.ptr[end - 1] == ' ') --end;
  if (start == end || size_t{end} - start >= capacity ||
      std::memchr(first.ptr + start, 0, end - start) != nullptr)
    return false;
  std::memcpy(folder, first.ptr + start, end - start);
  folder[end - start] = '\0';
  return true;
}

// The folders whose scripts run, in order: the application's own folder
// when one is named; else the installation's folder, then the user's
// "updates" in the configuration folder. Gives how many were set.
int scriptFolders(char (&folders)[2][4096]) {
  if (applicationFolder(folders[0], sizeof folders[0])) return 1;
  int count = 0;
  if (std::strlen(kInstalledScripts) < sizeof folders[0]) std::strcpy(folders[count++], kInstalledScripts);
  char* user = folders[count];
  if (userFolderName(userDir::Config, user, sizeof folders[0] - 8)) {
    std::strcat(user, "/updates");
    ++count;
  }
  return count;
}

// Runs the pending scripts of one folder; the first failure's code.
// Whether the current server takes no writes: a hot standby, or a session
// that is read-only by default.
bool serverReadOnly() {
  return sqlScalar("SELECT (pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on')::int"_sr) == 1;
}

// Runs the pending scripts of `folder`. `readOnly` (-1 not yet known) tells
// whether the server takes writes; it is asked once, when a script is pending.
RunCode runFolder(const char* folder, const Credentials& values, StrRef markers, int& readOnly) {
  char name[kScriptNameLength + 1] = "";
  char previous[kScriptNameLength + 1] = "";
  RunCode code = 0;
  while (code == 0 && nextScript(folder, previous, name)) {
    std::memcpy(previous, name, sizeof previous);
    uint16_t inner = tempMark();
    StrRef script = strMake(name, kScriptNameLength);
    StrRef marker = pathJoin(markers, sqlUpdateMarkerName(values.host, values.database, script));
    RunCode found = strValid(marker) ? strValid(marker) : fileExists(marker);
    if (found == rc::FileNotFound && readOnly < 0) readOnly = serverReadOnly() ? 1 : 0;
    if (found == rc::FileNotFound && readOnly == 1) {
      // A standby cannot run it: no marker, so the next login that reaches a
      // writable server runs it.
      logWrite(strFormat(1024, "sqlupdate: %s skipped: the server is read-only"_sr, {script}));
    } else if (found == rc::FileNotFound) {
      StrRef path = pathJoin(strFromText(folder), script);
      code = strValid(path) ? strValid(path) : runSqlScript(path, marker);
    } else if (isError(found) && found != rc::BadInputData) {
      code = found;
    }
    tempRelease(inner);
  }
  return code;
}

void addEncoded(StrBuild& build, StrRef part) {
  static const char hex[] = "0123456789ABCDEF";
  for (uint16_t i = 0; i < part.len; ++i) {
    uint8_t c = part.at(i);
    if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F) {
      strBuildByte(build, '%');
      strBuildByte(build, hex[c >> 4]);
      strBuildByte(build, hex[c & 15]);
    } else {
      strBuildByte(build, static_cast<char>(c));
    }
  }
}

// Runs the text in a result slot of its own, so that rows of a last SELECT
// do not stay behind in the slot of the caller's lookups.
RunCode runScriptText(StrRef script) {
  int16_t saved = sysInt(sysvar::SqlStk);
  PGconn* connection = sqlCurrentConnection();
  uint16_t slot = sqlFreeSlot(SlotMode::Result);
  RunCode code = sqlError(script, slot, nullptr);
  if (slot != kNoSlot) sqlReleaseResult(slot);
  // A script with its own BEGIN that failed, or that never committed, would
  // leave every later statement of the run inside its transaction.
  if (connection != nullptr && PQtransactionStatus(connection) != PQTRANS_IDLE) {
    sqlSelectSlot(slot != kNoSlot ? slot : kCurrentSlot);
    sqlRun("ROLLBACK"_sr);
    if (!isError(code)) {
      code = errorFail(rc::SqlError, area::SqlExec, kOpenTransaction, true);
    }
  }
  sysIntSet(sysvar::SqlStk, saved);
  return isError(code) ? code : 0;
}

bool hasScript(const char* folder) {
  char first[kScriptNameLength + 1];
  return nextScript(folder, "", first);
}

}  // namespace

StrRef sqlUpdateMarkerFolder() { return userFolder(userDir::State, "updates"_sr); }

StrRef sqlUpdateMarkerName(StrRef host, StrRef database, StrRef script) {
  for (StrRef part : {host, database, script})
    if (RunCode code = strValid(part)) return strError(code);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  addEncoded(build, host);
  strBuildByte(build, '.');
  addEncoded(build, database);
  strBuildByte(build, '.');
  addEncoded(build, script);
  return tempResult(mark, strBuildEnd(build));
}

RunCode runSqlScript(StrRef scriptPath, StrRef markerPath) {
  if (RunCode code = strValid(scriptPath)) return code;
  if (RunCode code = strValid(markerPath)) return code;
  uint16_t mark = tempMark();
  StrRef script = readWholeFile(scriptPath, 0, -1);
  if (RunCode code = strValid(script)) {
    tempRelease(mark);
    return errorRecord(code, area::Streams);
  }
  // The marker is made before the script runs: a script that could not be
  // recorded would run again at the next start.
  if (markerPath.len > 0 && writeFileChecked(markerPath, 0, kEmpty) != 0) {
    errorDetail(rc::FileIo, scriptPath, true);
    tempRelease(mark);
    return rc::FileIo;
  }
  RunCode code = runScriptText(script);
  StrRef name = pathPart(scriptPath, pathBits::Name | pathBits::Ext);
  StrRef line = strFormat(1024, "sqlupdate: %s error: %s"_sr, {name, errorText(code)});
  if (markerPath.len > 0) {
    RunCode written = strValid(line);
    if (written == 0) written = writeFileChecked(markerPath, -2, line);
    if (written != 0 && code == 0) {
      code = errorFail(rc::FileIo, area::Streams, scriptPath, true);
    }
  }
  if (traceOn(code, trace::Scripts) && strValid(line) == 0) logWrite(line);
  tempRelease(mark);
  if (code == rc::SqlError) showRunError(code);
  return code;
}

RunCode runSqlUpdatesFor(StrRef credentials) {
  if (RunCode code = strValid(credentials)) return code;
  char folders[2][4096];
  int count = scriptFolders(folders);
  uint16_t mark = tempMark();
  Credentials values;
  RunCode code = credentialsRead(credentials, values);
  StrRef markers = kEmpty;
  int readOnly = -1;  // asked of the server once, when a script is pending
  for (int n = 0; n < count && code == 0; ++n) {
    if (!hasScript(folders[n])) continue;
    // The marker folder is made only when there is a script to mark.
    if (markers.len == 0) markers = sqlUpdateMarkerFolder();
    code = strValid(markers);
    if (code) errorDetail(code, "update markers: no state folder"_sr, true);
    if (code == 0) code = runFolder(folders[n], values, markers, readOnly);
  }
  tempRelease(mark);
  return code;
}

RunCode runSqlUpdates() { return runSqlUpdatesFor(listGet(list::Environment, env::Database)); }
