// Choosers: the file, folder, colour and font dialogs, their defaults and remembered paths.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Each gives its result pushed on the temporary stack (stack convention); a
// cancelled chooser gives the empty text; without a display strError(143)
// (written to standard error and the log).

namespace choose {
constexpr uint16_t KindMask = 0x1F;    // file kind: filter, extension, remembered path
constexpr uint16_t Multiple = 0x20;    // several files
constexpr uint16_t AppPrefix = 0x40;   // names start with the application prefix
constexpr uint16_t KeepFolder = 0x80;  // the current folder is restored afterwards
}  // namespace choose

// The file chooser with the system's defaults for the kind in `flags`
// (filter, extension, initial name, title message 0049).
StrRef FileChoose(bool save, uint16_t flags, StrRef title);
// The file chooser as given. `filter` alternates descriptions and patterns
// separated by ","; the result is the path, or with choose::Multiple the
// folder and the names separated by zero bytes. A kind remembers its last
// result (item k of the comma list in item 14 of list 9) and starts there.
StrRef FileChooseRaw(bool save, StrRef defaultExt, StrRef name, StrRef filter, StrRef title, uint16_t flags);
// The folder chooser, starting at `folder` (empty: the current folder).
StrRef FolderChoose(StrRef folder, StrRef title);
// The colour chooser starting at six hexadecimal digits; the result is six
// lower-case digits. The 16 custom colours are kept for the process.
StrRef ColorChoose(StrRef colour);
// The font chooser; the result is the face name.
StrRef FontChoose();
