// Lines of a hosts file as the resolver reads them: line ends, fields, comments and the host of a line.
#pragma once

#include <cstddef>
#include <string_view>

// The line of `text` that starts at `at` (below text.size()), without its
// end (CR LF, LF or a lone CR) and without trailing 0x1A bytes (an old
// editor's end-of-file mark); `at` moves past the line end.
std::string_view hostsLineNext(std::string_view text, size_t& at);

// The host of a line: fields are separated by any run of blanks and TABs,
// text from "#" on is a comment, and the host is the first name after the
// address (the names after it are aliases). Empty for a blank or comment
// line, or a line with an address alone.
std::string_view hostsLineHost(std::string_view line);
