// The database connection of procrun: opened from its command line before the first expression.
#pragma once

#include "core/strref.h"

// When the command line carries the setting "database": connects with the
// settings "sqlhost", "database", "user" and "passw" (sqlConnect with
// sqlOpt::LoadColumns, the procedure-line runner as table hook, so that
// every public table is a numbered file and a variable). Settings are read
// as the command line reads them: quote a value to keep its case. 0 when
// there is no such setting. A failure writes the error message to standard
// error and gives its code.
RunCode procrunConnect();
// Closes what procrunConnect opened (nothing when it opened nothing).
void procrunDisconnect();
