// Application paths and environment: %NAME% expansion, folder kinds, composing and splitting paths,
// temporary names and name patterns.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Texts are pushed as one new string on the temporary stack (mark /
// tempResult convention); an invalid input passes its code on and a full
// stack gives 145. The separator is "/": a "\" handed to pathJoin,
// pathResolve or pathPart is read as "/". A drive is a prefix ending in ":"
// before the first separator.

// Folder kinds, one bit each, in the order of their names
// "APPPATH_RUNPATH,APPPATH_DEFAULT,APPPATH_DATA,APPPATH_DOCS,APPPATH_HELP,APPPATH_BACKUP,APPPATH_BACKREL".
namespace pathKind {
constexpr uint16_t RunPath = 1;   // the program's own folder
constexpr uint16_t Default = 2;   // environment item 5 (a comma list of application folders)
constexpr uint16_t Data = 4;      // "lists" or "../data" beside the application or documents folder
constexpr uint16_t Docs = 8;      // environment item 6, else the current folder
constexpr uint16_t Help = 16;     // environment item 7, else "Help" in the first application folder
constexpr uint16_t Backup = 32;   // "Backups" in environment item 6
constexpr uint16_t BackRel = 64;  // ./Backups/<database host>/<database name>
}  // namespace pathKind

// Parts of pathPart.
namespace pathBits {
constexpr uint16_t Drive = 1;
constexpr uint16_t Folder = 2;
constexpr uint16_t Name = 4;
constexpr uint16_t Ext = 8;
}  // namespace pathBits

// Every %NAME% replaced: folder kinds by folderOf, the system environment
// names of "ALLUSERSPROFILE,APPDATA,...,TEMP,USERPROFILE" (also in another
// case) by the process environment, the rest by envExpand. Unknown names
// vanish, a lone "%" stays, and "%%" as the first pair ends the expansion.
// Values that keep bringing references back stop after 64 rounds with 163.
StrRef pathExpand(StrRef text);
// Every %NAME% of the environment list replaced, inside quotes too:
// COMMANDLINE, APNAME (the application code), APDESCRIP, LANGMODULE, DOCPATH,
// DATAPATH, HELPPATH (items 1 to 7) and DATABASE_HOST, DATABASE_DBNAME,
// DATABASE_USER, DATABASE_PASSW (item 11, cleaned). Other names vanish.
StrRef envExpand(StrRef text);
// The folders of the kind bits, in bit order, joined with "," (empty ones left out).
StrRef folderOf(uint16_t kinds);

// `folder`, one separator and `name`. An absolute name (leading separator or
// a drive) is returned alone; a name that begins with "." or ".." segments is
// resolved against the folder; an empty folder gives the name, an empty name
// the folder.
StrRef pathJoin(StrRef folder, StrRef name);
// Leading "." segments of `relative` dropped and each leading ".." taking the
// folder up one level (never above its root), the rest joined, and every
// "/./" made "/".
StrRef pathResolve(StrRef folder, StrRef relative);
// The parts chosen by pathBits: drive with its ":", folder without its last
// separator ("/" alone for the root), file name, extension (the "." between
// name and extension only when both are there). A name that begins with the
// last "." (or is "..") has no extension when the name is asked for. A
// separator stands between the drive or folder and a following name.
StrRef pathPart(StrRef path, uint16_t parts);
// `name`, "." and `ext`; the dot only when both are non-empty.
StrRef pathAddExt(StrRef name, StrRef ext);
// 0 when the file (or folder) exists; 164 when it does not; 163 for an empty
// path or one holding a zero byte.
RunCode fileExists(StrRef path);

// The temporary folder: "TEMP" when set and not empty; else XDG_RUNTIME_DIR
// when it is a folder of the user with mode 0700; else TMPDIR; else "/tmp".
StrRef tempFolder();
// For the platform's unique-name call: `format` (tempFolder joined with "%s"
// when empty) with its final "%s" made "XXXXXX", followed by a zero byte that
// the length includes. 163 when the format does not end with "%s".
StrRef tempNameTemplate(StrRef format);
// Item (kind & 127) of ",FD,DIR,NDX,TMP,TXT"; bit 128 asks for lower case.
StrRef dataFileExt(uint16_t kind);
// Whether any comma item of `patterns` matches `name` ("*" and "?" by
// segments of "/" or "\" when the pattern holds one, else of "."). A "*"
// takes the rest of the name's segment (text after it is not compared) and
// further segments when the name has more than the pattern; a "?" takes the
// byte in its column (a blank beyond the end). False for invalid inputs.
bool nameMatches(StrRef patterns, StrRef name);
