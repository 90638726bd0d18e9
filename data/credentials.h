// Credential files: the file of the login options, reading credential texts, remembering them sealed.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Login options beyond those of sqlConnect: they choose the credential file.
namespace loginOpt {
constexpr uint16_t AdminFile = 0x04;   // "sqladmprm.dat"
constexpr uint16_t SecondFile = 0x08;  // "slqusrpr2.dat"; with AdminFile: no file
}  // namespace loginOpt

// A protected password item starts with this marker; the base64 of the
// nonce and the sealed password follows. An item without it is a plain
// password.
inline constexpr StrRef kProtectedMarker = "$hs1$"_sr;
// Longest password that can be protected (the form holds 30).
constexpr uint16_t kPasswordMax = 1024;

// The credential file of the options: "sqlusrprm.dat" without either bit,
// "sqladmprm.dat" with loginOpt::AdminFile, "slqusrpr2.dat" with
// loginOpt::SecondFile, the empty text with both. Constant data, nothing
// pushed.
StrRef credentialFileName(uint16_t options);

// The credential file of the options in the user's configuration folder
// (made when missing); the empty text when the options name none. Pushed;
// the codes of userFile.
StrRef credentialFilePath(uint16_t options);

// The four values of a credential text. The texts lie on the temporary
// stack, pushed in this order.
struct Credentials {
  StrRef host;
  StrRef database;
  StrRef user;
  StrRef password;
  bool passwordOpened;  // false: the item was protected and did not open
};

// Reads the first four items of a credential text ("host,database,user,
// password[,remember]"): trailing CR and LF of the text removed, each item
// trimmed of blanks and TABs and one pair of enclosing quotes removed (an
// item of quoted runs joined by "+", as strQuoteExact writes, gives their
// text), a protected password opened (one that does not open reads as the
// empty text). Missing items are empty. Pushes the four values above the caller's
// mark; 0, or the carried code of `text`, or 145 with the stack back at the
// mark.
RunCode credentialsRead(StrRef text, Credentials& out);

// The credential text "'host','database','user','password'": each value in
// single quotes, in double quotes when it holds a single quote, a value
// holding both kinds as quoted runs joined by "+" (strQuoteExact), so that
// credentialsRead gives every value back unchanged. Pushed.
StrRef credentialsText(StrRef host, StrRef database, StrRef user, StrRef password);
// `text` with a non-empty fourth item shown as '********': what traces and
// error texts may show of a credential text. Pushed.
StrRef credentialsMasked(StrRef text);

// Writes the first four items of `text` to credentialFilePath(options)
// (nothing when the options name none), replacing its content in one step,
// with the password protected. 0; 163 when the password item of `text` is a
// protected one that does not open or is longer than kPasswordMax; the
// codes of passwordProtect; 131 when the file cannot be written (recorded,
// its name in the error detail).
RunCode credentialsRemember(StrRef text, uint16_t options);

// The protected form of `password`: kProtectedMarker, then the base64 of a
// fresh nonce and the password sealed under the user's key (created on first
// use). Pushed. 163 for a password longer than kPasswordMax; 175 when the
// key file or its folder is refused (a link, another owner, open to others,
// the wrong size); 131 when the key cannot be made or read; both recorded,
// the key file in the error detail.
StrRef passwordProtect(StrRef password);
// The clear password of an item: an item without the marker as it is; a
// protected one opened. One that does not open (no key, a refused key, a
// damaged or foreign item) gives the empty text, `opened` false and a log
// line saying why. Pushed; 145 only when the stack is full.
StrRef passwordOpen(StrRef item, bool* opened);

// The user's key file: "key" in the configuration folder
// ($XDG_CONFIG_HOME/hostsync, else ~/.config/hostsync). A key of an older
// installation ($XDG_DATA_HOME/hostsync/key, else
// ~/.local/share/hostsync/key) is moved there when the first key is read.
// Pushed; 163 when no folder can be named.
StrRef credentialKeyPath();
