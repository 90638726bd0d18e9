// The dry run's diff: unified hunks for texts that differ in every way a hosts file can.
#include <gtest/gtest.h>

#include <string>

#include "flow/hostsdiff.h"

namespace {

struct DiffCase {
  const char* name;
  std::string before, after, expected;  // expected without the two header lines
};

// Twelve numbered lines "1\n" to "12\n".
std::string numbered(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += std::to_string(n) + "\n";
  return text;
}

TEST(HostsDiffTest, UnifiedHunks) {
  const DiffCase cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"added at the end", "a\n", "a\nb\n", "@@ -1 +1,2 @@\n a\n+b\n"},
      {"from an empty file", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"to an empty file", "a\n", "", "@@ -1 +0,0 @@\n-a\n"},
      {"a last line without its end", "a\nb", "a\nb\n",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"context of three lines", numbered(1, 12), numbered(1, 5) + "x\n" + numbered(7, 12),
       "@@ -3,7 +3,7 @@\n 3\n 4\n 5\n-6\n+x\n 7\n 8\n 9\n"},
      {"changes far apart make two hunks", numbered(1, 12), "x\n" + numbered(2, 11) + "y\n",
       "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+y\n"},
      {"changes near each other share a hunk", numbered(1, 12), numbered(1, 3) + "x\n" + numbered(5, 8) + "y\n" +
       numbered(10, 12), "@@ -1,12 +1,12 @@\n 1\n 2\n 3\n-4\n+x\n 5\n 6\n 7\n 8\n-9\n+y\n 10\n 11\n 12\n"},
      {"a moved line", "a\nb\nc\n", "b\nc\na\n", "@@ -1,3 +1,3 @@\n-a\n b\n c\n+a\n"},
  };
  for (const DiffCase& c : cases) {
    std::string expected = c.expected.empty() ? "" : "--- /etc/hosts\n+++ /etc/hosts\n" + c.expected;
    EXPECT_EQ(hostsDiff("/etc/hosts", c.before, c.after), expected) << c.name;
  }
}

// A large file with a changed block keeps its diff to that block.
TEST(HostsDiffTest, ABlocklistSizedFileDiffsOnlyWhatChanged) {
  std::string before = numbered(1, 100000), after = before;
  after.replace(after.find("\n50000\n") + 1, 6, "fifty\n");
  std::string diff = hostsDiff("hosts", before, after);
  EXPECT_EQ(diff, "--- hosts\n+++ hosts\n@@ -49997,7 +49997,7 @@\n 49997\n 49998\n 49999\n-50000\n+fifty\n"
                  " 50001\n 50002\n 50003\n");
}

}  // namespace
