// Definition files and parameter blocks: lines with "#include" resolved, the block stack, parameter names.
#pragma once

#include <cstdint>

#include "core/lists.h"
#include "core/strref.h"

// Result of loadFileLines when nothing could be loaded.
constexpr uint16_t kNoLines = 0xFFFF;
// Includes nest at most this deep; deeper (a file that includes itself,
// directly or through others) fails with 131 whatever the thresholds say.
constexpr uint16_t kIncludeDepthMax = 16;

// Flags of paramBlockLoad.
namespace paramBlockFlag {
constexpr uint16_t Tolerant = 128;  // a missing first file pushes an empty block and gives 124
}  // namespace paramBlockFlag

// Appends the lines of a file to `listNo` (line ends CR LF, CR or LF), with
// each line "#include" TAB "file[,second[,threshold]]" replaced by the lines
// of that file (found under its expanded path, then in the application
// folders; included lines go to the same list). A directive with a second
// item adds nothing. An include that fails (164 not found, 131 no line or a
// failure inside it) is ignored when its threshold is 1 or not below the
// code; otherwise its name goes into the error detail, the code is recorded
// and the loading fails. Gives the number of lines appended, or kNoLines for
// an empty path, a file that cannot be opened (its path in the error detail),
// a read error, a failed include, or no line at all; on failure the lines it
// appended are taken out again.
uint16_t loadFileLines(StrRef path, uint16_t listNo = list::LineQueue);

// Opens `path` read-only: the path itself, and when that fails and the path
// names no folder, the same name in each application folder (environment
// item 5) in order. The stream number, or 164; adds no error detail.
RunCode openDefinition(StrRef path);

// Loads each comma item of `files` into the line queue and pushes their lines
// joined with ":" on list 31 as the current parameter block. When the first
// file fails: with Tolerant an empty block is pushed and the result is 124,
// else 65535 and nothing is pushed. Later files that fail are skipped. 0, or
// 145 when the block does not fit (nothing pushed). The queue is left as it
// was found.
RunCode paramBlockLoad(StrRef files, uint16_t flags);
// Drops the current parameter block (0 when there is none).
RunCode paramBlockPop();
// paramValue (current block, name, Unquote|Clean): the value unquoted, or in
// upper case when it was not quoted; the empty text when absent. Pushed.
StrRef paramGet(StrRef name);
// The name of parameter `number` (111-126, 101-109, 81-92, 61-78, 41-58,
// 11-30, 1-9; empty for other numbers), preceded by item _AUX of the comma
// list in string 8 of list 9 and "." when _AUX is not 0. Pushed.
StrRef paramName(uint16_t number);
// Takes up to `count` lines from the front of the line queue and joins them
// with `separator`, which stands only between two non-empty texts. Pushed;
// 145 when the result does not fit (the lines then stay in the queue).
StrRef linesJoin(uint16_t count, StrRef separator);
