// Database login: the sources of the connection parameters, the login form, the record of the connection.
#include "data/login.h"

#include <cstring>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/sysvars.h"
#include "core/tempstack.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/credentials.h"
#include "data/recordactions.h"
#include "data/updates.h"
#include "files/wholefile.h"
#include "lang/definitions.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace {

LoginFormFn showLoginForm = nullptr;

constexpr StrRef kParameterFile = "sqlparams.dat"_sr;
constexpr StrRef kHostFile = "DSRHOST.DAT"_sr;
constexpr StrRef kFixedHostOption = " /NOEDIT$=\"_SCRF1$\""_sr;
constexpr uint16_t kShowErrorFrom = 3;
constexpr uint16_t kFormTextMax = 8192;

// Records a refusal of the login itself (not of the server).
RunCode refuse(RunCode code, StrRef detail) {
  return errorFail(code, area::SqlConnect, detail);
}

// One log line per failed attempt, with the reason (the server's message or
// the refusal); the detail never holds a password.
void logFailure(RunCode code) {
  if (!traceOn(code, trace::Sql)) return;
  uint16_t mark = tempMark();
  logWrite(strConcat("connectWithCredentials: "_sr, errorNumbered(code, errorDetailText())));
  tempRelease(mark);
}

bool settingsGiven() {
  uint16_t mark = tempMark();
  StrRef host = cmdSetting("sqlhost"_sr);
  bool given = strValid(host) == 0 && host.len > 0;
  tempRelease(mark);
  return given;
}

// The four values of a text of fewer than four items, pushed in order: the
// start-up settings when "sqlhost" is one, else the parameter file it names.
RunCode shortCredentials(StrRef text, StrRef* values) {
  static constexpr StrRef kNames[] = {"sqlhost"_sr, "database"_sr, "user"_sr, "passw"_sr};
  uint16_t mark = tempMark();
  StrRef host = cmdSetting(kNames[0]);
  if (RunCode code = strValid(host)) return code;
  bool fromSettings = host.len > 0;
  tempRelease(mark);
  if (!fromSettings) {
    StrRef file = strTrimView(text, isBlankOrLineEnd);
    if (file.len == 0) file = kParameterFile;
    if (std::memchr(file.ptr, ',', file.len) != nullptr) {
      uint16_t inner = tempMark();
      StrRef detail =
          strFormat(128, "a credential text of %u items, 4 expected"_sr, {strItemCount(file, ',')});
      RunCode code = refuse(rc::SqlError, strValid(detail) ? "a short credential text"_sr : detail);
      tempRelease(inner);
      return code;
    }
    RunCode loaded = paramBlockLoad(file, 0);
    if (loaded == rc::OutOfMemory) return errorRecord(loaded, area::SqlConnect);
    if (loaded != 0) return refuse(rc::SqlError, file);
  }
  RunCode code = 0;
  for (uint16_t n = 0; n < 4 && code == 0; ++n) {
    values[n] = fromSettings ? cmdSetting(kNames[n]) : paramGet(kNames[n]);
    code = strValid(values[n]);
  }
  if (!fromSettings) paramBlockPop();
  if (code) tempRelease(mark);
  return code;
}

// A value as a literal of the form's default part that gives it back
// exactly; the empty text for an empty value, so the field falls back on the
// form's last values.
StrRef formLiteral(StrRef value) {
  uint16_t mark = tempMark();
  return tempResult(mark, value.len == 0 ? kEmpty : strQuoteExact(value));
}

// "localhost", or with safeBit::HostFromFile the host named in the data
// folder (the empty text when that file is missing). Pushed.
StrRef hostDefault() {
  uint16_t mark = tempMark();
  if (!sysBit(sysvar::Safe, safeBit::HostFromFile)) return tempResult(mark, "localhost"_sr);
  StrRef content = fileReadAll(pathJoin(folderOf(pathKind::Data), kHostFile), 0, 0xFFFF);
  if (strValid(content)) return tempResult(mark, kEmpty);
  StrRef host = strTrimView(content, isBlankOrLineEnd);
  if (host.len >= 2 && isQuote(host.ptr[0]) && host.ptr[host.len - 1] == host.ptr[0])
    host = strMake(host.ptr + 1, static_cast<uint16_t>(host.len - 2));
  return tempResult(mark, host);
}

// The remembered credentials' file, or the empty text when there is no
// folder for it: the form is shown either way. Pushed.
StrRef rememberedFile(uint16_t options) {
  StrRef file = credentialFilePath(options);
  return strValid(file) && tempPush(kEmpty) == 0 ? tempTop() : file;
}

}  // namespace

void loginFormInstall(LoginFormFn fn) { showLoginForm = fn; }

RunCode connectWithCredentials(StrRef text, uint16_t options, StrRef* connected) {
  if (RunCode code = strValid(text)) return code;
  uint16_t mark = tempMark();
  while (text.len > 0 && (text.ptr[text.len - 1] == '\r' || text.ptr[text.len - 1] == '\n')) --text.len;
  StrRef values[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
  bool remember = false;
  RunCode code = 0;
  if (strItemCount(text, ',') < 4) {
    code = shortCredentials(text, values);
  } else {
    Credentials read;
    code = credentialsRead(text, read);
    if (code == 0 && !read.passwordOpened)
      code = refuse(rc::SqlError, "the remembered password does not open; enter it again"_sr);
    values[0] = read.host;
    values[1] = read.database;
    values[2] = read.user;
    values[3] = read.password;
    if (code == 0) {
      StrRef flag = strClean(strItemSpan(text, ',', 5));
      code = strValid(flag);
      remember = code == 0 && strToInt(flag) != 0;
    }
  }
  if (code == 0) code = sqlConnect(values[0], values[1], values[2], values[3], options, EvalStatus);
  // Remembered only once they work: a mistyped entry must not replace the
  // credentials that were remembered before.
  if (!isError(code) && remember) {
    if (RunCode written = credentialsRemember(text, options)) {
      sqlDisconnect();
      code = written;
    }
  }
  if (isError(code)) logFailure(code);
  if (isError(code) || connected == nullptr) {
    tempRelease(mark);
    return code;
  }
  StrRef used = credentialsText(values[0], values[1], values[2], values[3]);
  if (RunCode failure = strValid(used)) {
    tempRelease(mark);
    return failure;
  }
  *connected = tempResult(mark, used);
  return code;
}

StrRef loginFormText(StrRef credentials) {
  if (RunCode code = strValid(credentials)) return strError(code);
  TempScope scope;
  Credentials values;
  if (RunCode code = credentialsRead(credentials, values)) return strError(code);
  StrRef literals[4];
  const StrRef* sources[] = {&values.host, &values.database, &values.user, &values.password};
  for (int i = 0; i < 4; ++i) {
    literals[i] = formLiteral(*sources[i]);
    if (RunCode code = strValid(literals[i])) return strError(code);
  }
  StrRef form = strFormat(kFormTextMax, msgText(91), {literals[0], literals[1], literals[2], literals[3]});
  if (strValid(form) == 0 && sysBit(sysvar::Safe, safeBit::FixedHost) &&
      strTrimView(values.host, isBlankOrLineEnd).len > 0)
    form = strConcat(form, kFixedHostOption);
  return scope.result(form);
}

StrRef loginDialogSpec(StrRef file) {
  if (RunCode code = strValid(file)) return strError(code);
  uint16_t mark = tempMark();
  StrRef content = file.len > 0 ? fileReadAll(file, 0, 0xFFFF) : kEmpty;
  StrRef credentials = strValid(content) ? kEmpty : strTrimView(content, isBlankOrLineEnd);
  if (credentials.len == 0) {
    StrRef host = hostDefault();
    credentials = strValid(host) ? host : credentialsText(host, kEmpty, kEmpty, kEmpty);
  }
  return tempResult(mark, loginFormText(credentials));
}

RunCode databaseLogin(StrRef text, uint16_t options, StrRef title) {
  if (RunCode code = strValid(text)) return code;
  if (RunCode code = strValid(title)) return code;
  if (RunCode code = recordActionsInstall(); isError(code)) return code;
  bool first = listGet(list::Environment, env::Database).len == 0;
  bool recordClean = errorLast().code == 0;
  TempScope scope;
  StrRef attempt = tempReleasePush(scope.mark, strTrimView(text, isBlankOrLineEnd));
  if (RunCode code = strValid(attempt)) return code;
  StrRef connected = kEmpty;
  uint16_t failures = 0;
  bool entered = false;
  bool attempted = false;
  RunCode code = 0;
  // An empty credential file still connects with the start-up settings.
  bool settings = attempt.len == 0 && settingsGiven();
  for (;;) {
    code = rc::SqlError;
    if (attempt.len > 0 || settings) {
      settings = false;
      attempted = true;
      code = connectWithCredentials(attempt, options, &connected);
      if (code != rc::SqlError || sqlConnectBusy()) break;
    }
    if (failures < 0xFFFF) ++failures;
    if (failures >= kShowErrorFrom && attempt.len > 0) showRunError(code);
    StrRef form = entered ? loginFormText(attempt) : loginDialogSpec(rememberedFile(options));
    if (RunCode failure = strValid(form)) {
      code = failure;
      break;
    }
    LoginFormAnswer result =
        showLoginForm != nullptr ? showLoginForm(title, form) : LoginFormAnswer{rc::ScreenEnviron, false, kEmpty};
    if (result.code != 0 || !result.confirmed) {
      // A form left without confirming has no credentials to offer: the
      // login did not happen, whatever the form's own code says. A form
      // that could not be shown leaves the refused connection as the cause.
      code = result.code != 0 ? result.code : rc::UserCanceled;
      if (code == rc::ScreenEnviron && attempted) code = rc::SqlError;
      break;
    }
    attempt = tempReleasePush(scope.mark, result.values);
    if (RunCode failure = strValid(attempt)) {
      code = failure;
      break;
    }
    entered = true;
  }
  if (isError(code) || code == rc::UserCanceled || strValid(connected) || connected.len == 0) return code;
  if (first) {
    uint16_t inner = tempMark();
    if (strItemFind(sqlTableList(), "shared"_sr, ',') == 0)
      sysBitSet(sysvar::AuxStat, auxBit::NoSharedTable, true);
    tempRelease(inner);
  }
  code = listSet(list::Environment, first ? env::Database : env::LaterDatabase, connected);
  // The attempts that failed before are no error of the run any more.
  if (code == 0 && recordClean) {
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
  }
  if (code == 0) code = runSqlUpdatesFor(connected);
  return code;
}
