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

class LogTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    setMessageBoxHandler(nullptr);
    ScratchFolderTest::TearDown();
  }
  static void setEnv(uint16_t item, const std::string& value) {
    ASSERT_EQ(listSet(list::Environment, item, sref(value)), 0);
  }
};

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
  ASSERT_EQ(sysVarsCreate(), 0);
  EXPECT_TRUE(traceOn(162, trace::Sql));
  EXPECT_FALSE(traceOn(0, trace::Sql));
}

TEST_F(LogTest, LineWithEmptyEnvironmentItems) {
  uint16_t mark = tempMark();
  std::string line = text(logLine("something happened\r\n"_sr));
  EXPECT_EQ(tempMark(), mark + 1);
  // The stamp ends with a blank and is joined to the next part by another.
  std::regex shape(std::string(R"(^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] )") +
                   R"(\d\d:\d\d:\d\d  \? none something happened$)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST_F(LogTest, LineParts) {
  setEnv(env::HostText, "pc7");
  setEnv(env::AppName, "VE:Ventas:Caja 2");
  setEnv(env::UserName, "ana");
  std::string line = text(logLine("event"_sr));
  EXPECT_EQ(line.substr(15), " pc7 Caja 2 ana event") << line;
  // No trailing blank for an empty event; an invalid one names its code.
  EXPECT_EQ(text(logLine(""_sr)).substr(15), " pc7 Caja 2 ana");
  EXPECT_EQ(text(logLine(strError(rc::OutOfMemory))).substr(15), " pc7 Caja 2 ana Error #145");
  setEnv(env::AppName, "VE:");
  EXPECT_EQ(text(logLine("x"_sr)).substr(15), " pc7 ? ana x");
}

// A server message of several lines stays one log line.
TEST_F(LogTest, LineEndsInsideTheEventAreFolded) {
  std::string file = folder_ + "/app.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(file)), 0);
  EXPECT_EQ(logWrite("ERROR:  syntax error\nLINE 1: selec 1\r\n\r\nHINT: x\ry\r\n"_sr), 0);
  std::string content = slurp(file);
  std::regex shape(R"(.{15}  \? none ERROR:  syntax error \| LINE 1: selec 1 \| HINT: x \| y\r\n)");
  EXPECT_TRUE(std::regex_match(content, shape)) << content;
}

TEST_F(LogTest, PathFromTheApplicationCode) {
  struct Case {
    std::string appName, path;
  } cases[] = {{"", "log.txt"}, {"VEntas", "VElog.txt"}, {"A:bc", "Alog.txt"}, {"VE:x", "VElog.txt"}};
  for (const Case& c : cases) {
    setEnv(env::AppName, c.appName);
    EXPECT_EQ(text(logPath()), c.path) << c.appName;
  }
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
  ASSERT_EQ(content.substr(0, 9), "earlier\r\n");
  std::regex shape(R"(earlier\r\n.{15}  \? none first\r\n.{15}  \? none Error #131\r\n)");
  EXPECT_TRUE(std::regex_match(content, shape)) << content;
}

TEST_F(LogTest, WriteToAMissingFolderLosesTheLineQuietly) {
  std::string file = folder_ + "/none/app.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(file)), 0);
  EXPECT_EQ(logWrite("lost"_sr), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(text(errorDetailText()), "");
  EXPECT_EQ(errorLast().code, 0);
}

RunCode showBox(StrRef textShown, StrRef caption, int style) {
  std::fprintf(stderr, "box[%.*s|%.*s|%d]\n", static_cast<int>(caption.len), caption.ptr,
               static_cast<int>(textShown.len), textShown.ptr, style);
  return 0;
}

TEST_F(LogTest, AssertionStopsWith255AfterTheFileAndTheBox) {
  assertOrStop(true, "ScreenSetWin"_sr);  // a holding condition does nothing
  std::string folder = folder_;
  setMessageBoxHandler(showBox);
  EXPECT_EXIT(
      {
        if (chdir(folder.c_str()) != 0) std::_Exit(1);
        assertOrStop(false, "ScreenSetWin"_sr);
      },
      testing::ExitedWithCode(255), R"(box\[Assertion Fail:\|ScreenSetWin\|3\])");
  EXPECT_EQ(slurp(folder + "/assertions.log"), "Assertion Fail:\r\nScreenSetWin\r\n");

  setMessageBoxHandler(nullptr);
  EXPECT_EXIT(
      {
        if (chdir(folder.c_str()) != 0) std::_Exit(1);
        assertOrStop(false, "sqlControlFailure"_sr);
      },
      testing::ExitedWithCode(255), "Assertion Fail: sqlControlFailure");
  EXPECT_EQ(slurp(folder + "/assertions.log"),
            "Assertion Fail:\r\nScreenSetWin\r\nAssertion Fail:\r\nsqlControlFailure\r\n");
}

}  // namespace
