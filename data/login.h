// Database login: the sources of the connection parameters, the login form, the record of the connection.
#pragma once

#include <cstdint>

#include "core/strref.h"


// What the login form gave: its code, whether it was left by confirming, and
// the values entered (pushed on the temporary stack).
struct LoginFormAnswer {
  RunCode code;
  bool confirmed;
  StrRef values;
};
// Shows the login form `form` with `title`. The layer that owns the forms
// installs it; without one, a login that needs the form ends with 143.
using LoginFormFn = LoginFormAnswer (*)(StrRef title, StrRef form);
void loginFormInstall(LoginFormFn fn);

// Connects with a credential text.
// - Fewer than four items: with the start-up setting "sqlhost" present, the
//   settings "sqlhost", "database", "user" and "passw" are used; otherwise
//   the text names a parameter file ("sqlparams.dat" when empty) whose
//   values of those names are used. A file that cannot be loaded, or a short
//   text holding a comma (credentials, not a file name), gives 162 with the
//   file name or the item count as detail.
// - Four or more: host, database, user and password (see credentialsRead);
//   a protected password that does not open gives 162 without contacting
//   the server. When the fifth item reads as yes (a number not 0, or a yes
//   word), the four values are remembered (credentialsRemember) once the
//   connection succeeded; a failed write closes the connection again and
//   gives its code (131).
// The connection is sqlConnect with `options` and the procedure-line runner
// as table hook; its code is the result. On success `connected`, when
// given, receives the credential text actually used (credentialsText),
// pushed as the one new string; on failure nothing is pushed. Failures are
// logged with their code, never with the password.
RunCode connectWithCredentials(StrRef text, uint16_t options, StrRef* connected = nullptr);

// The login (the connection step of the main flow): installs the record
// actions, then tries `text` (when not empty) and otherwise, or after a
// refused connection (162), shows the login form with `title` until the
// user connects or leaves the form. From the third attempt on, the error is
// shown before the form comes back; the form first shows the remembered
// values (loginDialogSpec of the options' credential file), later the values
// entered last. A form left unconfirmed ends the login with its code (122
// when its code is 0); any code of a connection other than 162 ends it too.
// On success: the credential text actually connected with becomes
// environment item 11 (first connection of the run) or 12 (a later one);
// after the first connection _AUXSTAT gets auxBit::NoSharedTable when the
// database has no table "shared"; an error recorded by the failed attempts
// is cleared; then the pending update scripts for that host and database run
// and their code is the result.
RunCode databaseLogin(StrRef text, uint16_t options, StrRef title);

// The form text of the login form for the credential file `file`: message
// 0091 with host, database, user and password of the file (a protected
// password opened), or, when the file is missing or empty, the host default
// alone ("localhost", or with safeBit::HostFromFile the content of
// "DSRHOST.DAT" in the data folder). Each value is written as a quoted
// literal (strQuoteExact), so that no value is read as an expression and
// every value shows unchanged; an empty value leaves the field to the form's
// last values.
// With safeBit::FixedHost and a host, " /NOEDIT$=\"_SCRF1$\"" is added.
// Pushed.
StrRef loginDialogSpec(StrRef file);
// The same from a credential text instead of a file.
StrRef loginFormText(StrRef credentials);
