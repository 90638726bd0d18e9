// The dry run's report: a unified diff of the hosts file's text and the text a run would write.
#pragma once

#include <string>
#include <string_view>

// The unified diff ("--- PATH", "+++ PATH", hunks with three lines of
// context) that turns `before` into `after`; empty when they are equal. A
// last line without its line end is marked as diff marks it.
std::string hostsDiff(std::string_view path, std::string_view before, std::string_view after);
