// The trigger that tells watchers of a changed table "hosts": installing it from the shipped SQL text.
#pragma once

#include "core/strref.h"

// Runs the shipped SQL text (sql/hosts_notify.sql) in one transaction on the
// current connection. Only the maintenance user may: 175 (recorded, the user
// in the detail) for anyone else; the code of the statement otherwise.
RunCode installNotify();
