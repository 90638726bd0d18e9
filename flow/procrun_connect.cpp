// The database connection of procrun: opened from its command line before the first expression.
#include "flow/procrun_connect.h"

#include <cstdio>

#include "core/cmdline.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/recordactions.h"
#include "lang/evaluator.h"

RunCode procrunConnect() {
  TempScope scope;
  StrRef database = cmdSetting("database"_sr);
  RunCode code = strValid(database);
  if (code == 0 && database.len == 0) return 0;
  // The record actions and file functions come with a connection, as they
  // do with the login.
  if (code == 0) code = recordActionsInstall();
  if (code == 0)
    code = sqlConnect(cmdSetting("sqlhost"_sr), database, cmdSetting("user"_sr), cmdSetting("passw"_sr),
                      sqlOpt::LoadColumns, EvalStatus);
  if (code >= rc::FirstError) {
    StrRef message = errorMessage(code);
    if (strValid(message)) message = errorNameEnglish(code);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.len), message.ptr);
  }
  return code;
}

void procrunDisconnect() {
  if (sqlCurrentConnection() != nullptr) sqlDisconnect();
}
