// Hosts lines as the resolver reads them, and the checks of host names and addresses.
#include "flow/hostsline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/hostsvalid.h"

namespace {

// The host is the first name after the address; aliases are passed over, and a # ends the line
// even in the middle of a word. The last case has a NUL inside the name, hence the explicit
// lengths 17 and 8: the name must not be cut there.
TEST(HostsLineTest, TheHostOfALine) {
  struct Case {
    std::string line, host;
  } cases[] = {
      {"10.0.0.1\tpc1.lan", "pc1.lan"},
      {"10.0.0.1 pc1.lan", "pc1.lan"},
      {"  \t10.0.0.1 \t  pc1.lan  \t", "pc1.lan"},
      {"10.0.0.1 pc1.lan pc1 alias # old", "pc1.lan"},
      {"10.0.0.1 pc1.lan#old", "pc1.lan"},
      {"10.0.0.1 #pc1.lan", ""},
      {"10.0.0.1#\tpc1.lan", ""},
      {"# 10.0.0.1 pc1.lan", ""},
      {"   # indented comment", ""},
      {"10.0.0.1", ""},
      {"10.0.0.1   ", ""},
      {"", ""},
      {" \t ", ""},
      {std::string("10.0.0.1 pc\0x.lan", 17), std::string("pc\0x.lan", 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(hostsLineHost(c.line), c.host) << c.line;
}

// LF, CR LF and a lone CR each end a line, so "a\r\r\nb" holds an empty line between its two ends.
// An end at the very end of the text adds no further line, and 0x1A bytes at a line's end are
// dropped.
TEST(HostsLineTest, LineEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\x1a\x1a\nb\x1a", {"a", "b"}},
      {"\n", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // hostsLineNext moves `at` past the line and its end; the loop relies on each call moving it
    // forward.
    for (size_t at = 0; at < c.text.size();) got.emplace_back(hostsLineNext(c.text, at));
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST(HostsValidTest, NamesAndAddresses) {
  const std::string label63(63, 'a'), label64(64, 'a');
  // Three labels of 63, three dots and 61 more make 253. One more "b" breaks only the total, as
  // the last label is then still 62 long.
  std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string name;
    bool valid;
  } names[] = {
      {"pc1.nick.lan", true},   {"PC-1_x.Nick.lan", true}, {"localhost", true},
      {label63 + ".lan", true}, {name253, true},           {name253 + "b", false},
      {label64 + ".lan", false}, {"", false},              {"pc1..lan", false},
      {".pc1.lan", false},      {"pc1.lan.", false},       {"#pc1.lan", false},
      {"pc 1.lan", false},      {"pc1\t.lan", false},      {"pc\xe9.lan", false},
      {"pc1.lan,pc2", false},
  };
  // A null result means that no problem was found.
  for (const Case& c : names) EXPECT_EQ(hostsNameProblem(c.name) == nullptr, c.valid) << c.name;
  // Only a bare address passes, without prefix length, zone or spaces. The nine-byte case is a
  // valid address followed by a NUL, which a check that stops at the NUL would let through.
  Case addresses[] = {
      {"10.0.0.1", true},    {"255.255.255.255", true}, {"::1", true},         {"fd00::e", true},
      {"::ffff:10.0.0.1", true}, {"10.0.0.999", false}, {"not-an-ip", false},  {"", false},
      {"10.0.0.1/32", false}, {"10.0.0", false},        {"fe80::1%eth0", false}, {" 10.0.0.1", false},
      {std::string("10.0.0.1\0", 9), false}, {std::string(60, '1'), false},
  };
  for (const Case& c : addresses) EXPECT_EQ(hostsAddressProblem(c.name) == nullptr, c.valid) << c.name;
  EXPECT_EQ(hostsTrim(" \t pc1.lan \t"), "pc1.lan");
  EXPECT_EQ(hostsTrim(" \t "), "");
  EXPECT_TRUE(hostsSameName("PC1.Lan", "pc1.lAN"));
  EXPECT_FALSE(hostsSameName("pc1.lan", "pc1.lan "));
  // The two bytes are the upper and lower case of one letter in Latin-1; only ASCII letters are
  // compared without case.
  EXPECT_FALSE(hostsSameName("pc\xc9", "pc\xe9"));
}

}  // namespace
