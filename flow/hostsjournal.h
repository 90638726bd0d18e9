// Writing a hosts file in place, safe against a crash or a full disk through a journal of its old content.
#pragma once

#include <string_view>

#include "core/strref.h"

// Overwrites the file open for reading and writing as `fd`, whose real path
// is `path`, with `text`, where it cannot be replaced by a rename (a bind
// mount, several links). First its old content goes to a flushed journal
// beside it (".NAME.hostsync-journal"), then the space for the new length is
// reserved, then the text is written from the start, the rest cut off and
// the file flushed, and the journal removed. A crash at any point leaves the
// old text, the new text, or a journal from which hostsRepair restores the
// old text. A failure before the overwrite leaves the file untouched; one
// during it puts the old bytes back. 0, or 131 (recorded, the path and the
// cause in the detail, such as "No space left on device"); 145 for an old
// content above the limit.
RunCode hostsWriteInPlace(const char* path, int fd, std::string_view text);

// Finishes an interrupted in-place write of the file at `path` (a link
// followed): with a journal of this user beside it, the file keeps the new
// text when it holds all of it, else gets its old text back; the journal is
// removed then. 0 also when there is no journal, or one this user may not
// read (the elevated instance repairs that one); 131 (recorded, the cause in
// the detail) when the repair fails or the journal is damaged (it is kept).
RunCode hostsRepair(StrRef path);
