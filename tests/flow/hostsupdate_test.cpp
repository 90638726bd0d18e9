// Hosts-file updater: the host pattern with its nickname and domain checks, and host matching.
#include "flow/hostsupdate.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

std::string label() { return text(hostsSettings().domainLabel); }
std::string maintenance() { return text(hostsSettings().maintenanceUser); }

// Runs in a scratch folder that holds the user's configuration folder,
// where the nickname files live.
class HostPatternTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    env_ = std::make_unique<ScopedEnv>(
        std::initializer_list<std::pair<const char*, std::string>>{{"XDG_CONFIG_HOME", path("config")}});
    std::filesystem::create_directories(path("config/hostsync"));
    std::filesystem::permissions(path("config/hostsync"), std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    env_.reset();
    ASSERT_EQ(chdir(saved_), 0);
    ScratchFolderTest::TearDown();
  }
  void nickFile(const std::string& content) const { make("config/hostsync/config.txt", content); }
  // The pattern for a command line and a connected user, or "#code detail".
  static std::string pattern(const std::string& line, const std::string& user) {
    std::string credentials = "127.0.0.1,shop," + user + ",";
    EXPECT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
    EXPECT_EQ(listSet(list::Environment, env::Database, sref(credentials)), 0);
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
    uint16_t mark = tempMark();
    StrRef got = hostPattern();
    EXPECT_EQ(tempMark(), mark + (strValid(got) ? 0 : 1)) << line;
    std::string shown =
        strValid(got) ? "#" + std::to_string(strValid(got)) + " " + text(errorDetailText()) : text(got);
    tempRelease(mark);
    return shown;
  }
  char saved_[PATH_MAX];
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(HostPatternTest, SettingsAndUsers) {
  nickFile("nick\r\n");
  struct Case {
    std::string line, user, expected;
  } cases[] = {
      {"hostsync", "clerk", "*.nick." + label()},
      {"hostsync", "'clerk'", "*.nick." + label()},
      {"hostsync", maintenance(), "*"},
      {"hostsync", "'" + maintenance() + "'", "*"},
      {"hostsync /host:'*.x.*'", maintenance(), "*.x.*"},
      {"hostsync /host:'pc1.nick." + label() + "'", "clerk", "pc1.nick." + label()},
      {"hostsync /host:'*.other." + label() + "'", "clerk", "*.other." + label()},
      {"hostsync /host:'srv.x,*.nick." + label() + "'", "clerk", "srv.x,*.nick." + label()},
      // An unquoted value reads in upper case, which no longer ends in the label.
      {"hostsync /host:*.nick." + label(), "clerk", "#175 wilcard 1 (Check quotes):*.NICK.LAN"},
      {"hostsync /host:'*.x.*'", "clerk", "#175 wilcard 1 (Check quotes):*.x.*"},
      {"hostsync /host:'*'", "clerk", "#175 wilcard 1 (Check quotes):*"},
      {"hostsync /host:'*.a*." + label() + "'", "clerk", "#175 wilcard 2:a*"},
      {"hostsync /host:'pc?." + label() + "'", "clerk", "#175 wilcard 2:pc?"},
      // Every comma item with a wildcard is checked, not only the last one.
      {"hostsync /host:'*.a,b.x." + label() + "'", "clerk",
       "#175 wilcard 1 (Check quotes):*.a,b.x." + label()},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern(c.line, c.user), c.expected) << c.line << " as " << c.user;
}

TEST_F(HostPatternTest, NicknameFromTheFile) {
  std::string longName(300, 'n');
  struct Case {
    std::string content, expected;
  } cases[] = {
      {"nick", "*.nick." + label()},
      {"  nick \n\n", "*.nick." + label()},
      {"a.b", "*.a.b." + label()},
      {longName, "*." + longName + "." + label()},
      {"a*b", "#175 wilcard 2:a*b"},
      {"a?", "#175 wilcard 2:a?"},
      {"x,*", "#175 wilcard 1 (Check quotes):*.x,*." + label()},
  };
  for (const Case& c : cases) {
    nickFile(c.content);
    EXPECT_EQ(pattern("hostsync", "clerk"), c.expected) << c.content;
  }
}

// The form's answer, kept in hostsconfig.txt, is read when config.txt gives
// no nickname, so the form does not ask again; "reset" asks whatever the
// files hold.
TEST_F(HostPatternTest, TheRememberedAnswerIsRead) {
  make("config/hostsync/hostsconfig.txt", "answer\n");
  EXPECT_EQ(pattern("hostsync", "clerk"), "*.answer." + label());
  nickFile(" \r\n");
  EXPECT_EQ(pattern("hostsync", "clerk"), "*.answer." + label());
  nickFile("nick");
  EXPECT_EQ(pattern("hostsync", "clerk"), "*.nick." + label());
  EXPECT_EQ(pattern("hostsync reset", "clerk"), "#175 wilcard 1 (Check quotes):*");
  EXPECT_EQ(slurp(path("config/hostsync/hostsconfig.txt")), "answer\n");
}

// Without a display the nickname form cannot be shown: the nickname stays
// empty, the pattern "*" is refused, and nothing is remembered.
TEST_F(HostPatternTest, NoNicknameLeavesTheBarePatternRefused) {
  const std::string refused = "#175 wilcard 1 (Check quotes):*";
  EXPECT_EQ(pattern("hostsync", "clerk"), refused);
  nickFile(" \r\n");
  EXPECT_EQ(pattern("hostsync", "clerk"), refused);
  nickFile("nick");
  EXPECT_EQ(pattern("hostsync reset", "clerk"), refused);
  EXPECT_EQ(errorLast().code, rc::PermissionDenied);
  EXPECT_EQ(slurp(path("config/hostsync/hostsconfig.txt")), "");
  EXPECT_FALSE(std::filesystem::exists(path("hostsconfig.txt")));
}

class HostMatchesTest : public RuntimeTest {};

TEST_F(HostMatchesTest, PatternsAndHosts) {
  struct Case {
    const char* pattern;
    const char* host;
    bool matches;
  } cases[] = {
      {"*.nick.lan", "pc1.nick.lan", true},
      {"*.nick.lan", "a.b.nick.lan", true},
      {"*.nick.lan", "nick.lan", true},  // through ".nick.lan"
      {"*.nick.lan", "pc1.other.lan", false},
      {"*.nick.lan", "pc1.nick.lan.evil", false},
      {"*.nick.lan", "", false},
      {"pc1.nick.lan", "pc1.nick.lan", true},
      {"pc1.nick.lan", "pc2.nick.lan", false},
      {"srv.x,*.nick.lan", "pc.nick.lan", true},
      {"srv.x,*.nick.lan", "srv.x", true},
      {"*", "anything.at.all", true},
      {"pc?.lan", "pc1.lan", true},
      {"pc?.lan", "pc12.lan", false},
      // Case aside, as the resolver compares names.
      {"*.nick.lan", "PC1.Nick.LAN", true},
      {"*.NICK.lan", "pc1.nick.Lan", true},
      {"PC1.nick.lan", "pc1.NICK.lan", true},
      {"*.nick.lan", "pc1.nic\xcb.lan", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostMatches(strFromText(c.pattern), strFromText(c.host)), c.matches)
        << c.pattern << " " << c.host;
  // Patterns "*.REST" take a shorter way: it must agree with the name match.
  const char* patterns[] = {"*.nick.lan", "*.lan", "*.a.b.c", "*.x", "*.nick.lan.", "*..lan", "*.nick-1_x.lan"};
  const char* hosts[] = {"pc1.nick.lan", "nick.lan",   ".nick.lan", "a..nick.lan", "xnick.lan",     "nick.lan.x",
                         "",             "a.nick.lan.", "lan",      ".lan",        "a.b.c",         "x.a.b.c",
                         "b.c",          "x",          ".x",        "..lan",       "pc.nick-1_x.lan", "a.lan.lan"};
  for (const char* pattern : patterns)
    for (const char* host : hosts) {
      std::string dotted = std::string(".") + host;
      bool named = nameMatches(strFromText(pattern), strFromText(host)) ||
                   nameMatches(strFromText(pattern), sref(dotted));
      EXPECT_EQ(hostMatches(strFromText(pattern), strFromText(host)), named) << pattern << " " << host;
    }
  EXPECT_FALSE(hostMatches(strError(rc::OutOfMemory), "a"_sr));
  EXPECT_FALSE(hostMatches("*"_sr, strError(rc::OutOfMemory)));
}

}  // namespace
