// The trigger that tells watchers of a changed table "hosts": installing it from the shipped SQL text.
#include "flow/notifyinstall.h"

#include <libpq-fe.h>

#include <cstring>

#include "core/errors.h"
#include "data/connection.h"
#include "data/sqlerror.h"
#include "flow/hostsupdate.h"

namespace {

// The text of sql/hosts_notify.sql, made part of the program when it is built.
constexpr char kNotifySql[] =
#include "hosts_notify_sql.inc"
    ;

}  // namespace

RunCode installNotify() {
  PGconn* connection = sqlCurrentConnection();
  if (connection == nullptr) return errorRecord(rc::SqlError, area::SqlConnect);
  StrRef maintenance = hostsSettings().maintenanceUser;
  const char* user = PQuser(connection);
  if (user == nullptr || std::strlen(user) != maintenance.len || std::memcmp(user, maintenance.ptr, maintenance.len) != 0) {
    return errorFail(rc::PermissionDenied, area::SqlExec, strFromText(user != nullptr ? user : ""));
  }
  // One text of several statements runs as one transaction: all or nothing.
  return sqlRun(StrRef{kNotifySql, sizeof kNotifySql - 1});
}
