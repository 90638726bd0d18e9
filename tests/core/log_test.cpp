// Log, trace and assertions: the trace mask, the log line and file, the assertion stop.
#include "core/log.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/lists.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks which events are traced, how an event becomes one log line, where that line is written
// and how a failed assertion ends the program. The tests first store environment and language
// items or set variables, because logLine, logPath and logWrite take their parts from them. They
// then compare the returned text, or read back the file that logWrite appended to in the scratch
// folder.
class LogTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    // A handler left in place would take the messages of later tests in the same process.
    setMessageBoxHandler(nullptr);
    ScratchFolderTest::TearDown();
  }
  static void setEnv(uint16_t item, const std::string& value) {
    ASSERT_EQ(listSet(list::Environment, item, sref(value)), 0);
  }
};

// A mask of 5 joins both rules. Its 4 lets Sql through at code 0, while Structure is not covered
// by 4 and passes only through bit 1, so 130 is traced and 0 is not.
TEST_F(LogTest, TraceMask) {
  struct Case {
    int16_t mask;
    RunCode code;
    uint16_t category;
    bool traced;
  } cases[] = {
      // Bit 1: every event of 120 and above, in every category; none below.
      {1, 162, trace::Sql, true},
      {1, 162, trace::Structure, true},
      {1, 120, trace::Labels, true},
      {1, 119, trace::Errors, false},
      {1, 0, trace::Sql, false},
      {1, 0, trace::Scripts, false},
      // Other bits select categories whatever the code.
      {4, 0, trace::Sql, true},
      {4, 162, trace::Sql, true},
      {4, 162, trace::Structure, false},
      {4, 0, trace::Scripts, true},
      {32, 0, trace::Scripts, true},
      {32, 0, trace::Labels, false},
      {5, 0, trace::Sql, true},
      {5, 0, trace::Structure, false},
      {5, 130, trace::Structure, true},
      // Nothing at all with 0.
      {0, 162, trace::Errors, false},
      {0, 0, trace::Sql, false},
      {-1, 0, trace::Labels, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(sysIntSet(sysvar::Trace, c.mask), 0);
    EXPECT_EQ(traceOn(c.code, c.category), c.traced) << c.mask << " " << c.code << " " << c.category;
  }
}

TEST_F(LogTest, DefaultTraceIsErrorsOnly) {
  // Freshly created variables must behave like mask 1.
  ASSERT_EQ(sysVarsCreate(), 0);
  EXPECT_TRUE(traceOn(162, trace::Sql));
  EXPECT_FALSE(traceOn(0, trace::Sql));
}

TEST_F(LogTest, LineWithEmptyEnvironmentItems) {
  uint16_t mark = tempMark();
  std::string line = text(logLine("something happened\r\n"_sr));
  EXPECT_EQ(tempMark(), mark + 1);
  // The stamp (with the year) ends with a blank and is joined to the next
  // part by another; without names in the environment the program's and
  // the account's own stand in.
  std::regex shape(R"(^20\d\d-[01]\d-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d  test_core \S+ something happened$)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(line.find(" ? none "), std::string::npos) << line;
}

TEST_F(LogTest, LineEndsInsideAnEventAreFolded) {
  setEnv(env::UserName, "ana");
  struct Case {
    std::string event, shown;
  } cases[] = {
      {"ERROR:  x\nLINE 1: y\n       ^\n", "ERROR:  x | LINE 1: y |        ^"},
      {"a\r\nb\rc\n\n\nd", "a | b | c | d"},
      {"\r\nlead", " | lead"},
  };
  // A run of line ends becomes a single bar, so three newlines in a row give one " | ". A run at
  // the end vanishes, and one at the start still leaves its bar.
  for (const Case& c : cases) {
    std::string line = text(logLine(sref(c.event)));
    // The event starts 5 bytes after the start of " ana ", which is why the user name is fixed
    // above.
    EXPECT_EQ(line.substr(line.find(" ana ") + 5), c.shown) << c.event;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
}

TEST_F(LogTest, LineParts) {
  setEnv(env::HostText, "pc7");
  setEnv(env::AppName, "VE:Ventas:Caja 2");
  setEnv(env::UserName, "ana");
  std::string line = text(logLine("event"_sr));
  // 20 skips the stamp, 19 bytes of date and time with a blank. Of the application name only the
  // part after the last colon is shown, so "VE:" has nothing to show and the program's name stands
  // in.
  EXPECT_EQ(line.substr(20), "pc7 Caja 2 ana event") << line;
  // No trailing blank for an empty event; an invalid one names its code.
  EXPECT_EQ(text(logLine(""_sr)).substr(20), "pc7 Caja 2 ana");
  EXPECT_EQ(text(logLine(strError(rc::OutOfMemory))).substr(20), "pc7 Caja 2 ana Error #145");
  setEnv(env::AppName, "VE:");
  EXPECT_EQ(text(logLine("x"_sr)).substr(20), "pc7 test_core ana x");
}

// A server message of several lines stays one log line.
TEST_F(LogTest, LineEndsInsideTheEventAreFoldedInTheFile) {
  std::string file = folder_ + "/app.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(file)), 0);
  EXPECT_EQ(logWrite("ERROR:  syntax error\nLINE 1: selec 1\r\n\r\nHINT: x\ry\r\n"_sr), 0);
  std::string content = slurp(file);
  // The 19 bytes stand for the stamp. Two line ends before HINT give one bar, a lone carriage
  // return counts as a line end too, and only the closing CR LF is left in the file.
  std::regex shape(R"(.{19}  test_core \S+ ERROR:  syntax error \| LINE 1: selec 1 \| HINT: x \| y\r\n)");
  EXPECT_TRUE(std::regex_match(content, shape)) << content;
}

TEST_F(LogTest, PathFromTheApplicationCodeInTheStateFolder) {
  // Both variables point into the scratch folder, which keeps the logs of the account running the
  // tests out of it.
  ScopedEnv home{{"XDG_STATE_HOME", path("state")}, {"HOME", path("home")}};
  struct Case {
    std::string appName, path;
  } cases[] = {{"", "log.txt"}, {"VEntas", "VElog.txt"}, {"A:bc", "Alog.txt"}, {"VE:x", "VElog.txt"}};
  // The file name starts with the first two bytes of the application name, cut short at a colon:
  // "VEntas" gives VElog.txt and "A:bc" gives Alog.txt.
  for (const Case& c : cases) {
    setEnv(env::AppName, c.appName);
    EXPECT_EQ(text(logPath()), path("state/hostsync/" + c.path)) << c.appName;
  }
  // Asking for the path has already created the folder, open to its owner alone.
  EXPECT_EQ(fs::status(path("state/hostsync")).permissions(), fs::perms::owner_all);
  // A relative value does not count: the folder below the home is used.
  setenv("XDG_STATE_HOME", "state", 1);
  EXPECT_EQ(text(logPath()), path("home/.local/state/hostsync/VElog.txt"));
  // A path set in the Language list wins over the state folder.
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, "/var/log/own.txt"_sr), 0);
  EXPECT_EQ(text(logPath()), "/var/log/own.txt");
}

TEST_F(LogTest, WriteAppendsLinesWithCrLf) {
  std::string file = folder_ + "/app.log";
  std::ofstream(file, std::ios::binary) << "earlier\r\n";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(file)), 0);
  ASSERT_EQ(sysIntSet(sysvar::Trace, 0), 0);  // the mask is the caller's business
  uint16_t mark = tempMark();
  EXPECT_EQ(logWrite("first\n"_sr), 0);
  EXPECT_EQ(logWrite(strError(rc::FileIo)), 0);
  EXPECT_EQ(tempMark(), mark);
  std::string content = slurp(file);
  // The 9 bytes are "earlier" with its CR LF; what was in the file must survive the writes.
  ASSERT_EQ(content.substr(0, 9), "earlier\r\n");
  std::regex shape(R"(earlier\r\n.{19}  test_core \S+ first\r\n.{19}  test_core \S+ Error #131\r\n)");
  EXPECT_TRUE(std::regex_match(content, shape)) << content;
  // A new log, and one an older version left open to others, are the user's alone.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(logWrite("again"_sr), 0);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::string fresh = folder_ + "/fresh.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(fresh)), 0);
  EXPECT_EQ(logWrite("new"_sr), 0);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogTest, ALogThatCannotBeOpenedGoesToStandardError) {
  std::string file = folder_ + "/none/app.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(file)), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(logWrite("kept\non stderr"_sr), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(err.find("test_core"), std::string::npos) << err;
  // " kept | on stderr" and its newline are 18 bytes. Standard error gets a plain newline, not the
  // CR LF of the file.
  EXPECT_EQ(err.substr(err.size() - 18), " kept | on stderr\n") << err;
  // Failing to log must not touch the detail or the record, or it would cover the error being
  // reported.
  EXPECT_EQ(text(errorDetailText()), "");
  EXPECT_EQ(errorLast().code, 0);
}

// Prints what it was given, because it runs in the child process of EXPECT_EXIT, where a variable
// set here would not reach the test. Texts are printed by length, not up to a zero byte.
RunCode showBox(StrRef textShown, StrRef caption, int style) {
  std::fprintf(stderr, "box[%.*s|%.*s|%d]\n", static_cast<int>(caption.len), caption.ptr,
               static_cast<int>(textShown.len), textShown.ptr, style);
  return 0;
}

TEST_F(LogTest, AssertionStopsWith255AfterTheFileAndTheBox) {
  assertOrStop(true, "ScreenSetWin"_sr);  // a holding condition does nothing
  ScopedEnv state{{"XDG_STATE_HOME", path("state")}};
  std::string folder = folder_;
  std::string written = path("state/hostsync/assertions.log");
  setMessageBoxHandler(showBox);
  // The statement runs in a child process, so neither the change of folder nor the exit affects
  // the test itself. A failed chdir ends with 1, which does not match the expected 255.
  EXPECT_EXIT(
      {
        if (chdir(folder.c_str()) != 0) std::_Exit(1);
        assertOrStop(false, "ScreenSetWin"_sr);
      },
      testing::ExitedWithCode(255), R"(box\[Assertion Fail:\|ScreenSetWin\|3\])");
  // The file outlives the child, so its content can be checked here. The second failure below is
  // appended to it.
  EXPECT_EQ(slurp(written), "Assertion Fail:\r\nScreenSetWin\r\n");
  EXPECT_FALSE(fs::exists(folder + "/assertions.log"));  // never the working folder

  // Without a box the caption and text go to standard error on one line.
  setMessageBoxHandler(nullptr);
  EXPECT_EXIT(
      {
        if (chdir(folder.c_str()) != 0) std::_Exit(1);
        assertOrStop(false, "sqlControlFailure"_sr);
      },
      testing::ExitedWithCode(255), "Assertion Fail: sqlControlFailure");
  EXPECT_EQ(slurp(written),
            "Assertion Fail:\r\nScreenSetWin\r\nAssertion Fail:\r\nsqlControlFailure\r\n");
}

}  // namespace
