// Built-in functions on the run-time: environment, string lists, error record, clock, procedures, SQL slots.
#include "lang/builtins_system.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/builtins_text.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

std::string detail() { return text(errorDetailText()); }

int16_t intVar(const char* name) {
  VarRef v = varFind(strFromText(name));
  return v.number == kNoVar ? 0 : sysInt(v.number);
}

class SystemBuiltinsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    builtinsTextInstall();
    builtinsSystemInstall();
    char pattern[] = "/tmp/builtins_system_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    RuntimeTest::TearDown();
  }
  // A new runtime within the test (the hooks are emptied too).
  void fresh() {
    contextRelease();
    ASSERT_EQ(contextPrepare(), 0);
    ASSERT_EQ(sysVarsCreate(), 0);
  }
  std::string write(const std::string& name, const std::string& content) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string folder;
};

struct Case {
  const char* expression;
  const char* expected;
};

TEST_F(SystemBuiltinsTest, EnvironmentCommandLineAndKeyLists) {
  setenv("HS_TEST_VAR", "from env", 1);
  unsetenv("HS_UNSET_VAR");
  StrRef line = "prog /verbose:yes /MODE='Fast' /HS_TEST_VAR:cmd"_sr;
  ASSERT_EQ(listSet(list::Environment, env::CommandLine, line), 0);
  ASSERT_EQ(listSet(9, 7, "A=plain B=' in quotes ' c=\"Q\""_sr), 0);
  const Case cases[] = {
      {"ENVRON$('HS_TEST_VAR')", "from env"},  // "_" and a first byte up to "Z": the environment
      {"ENVRON$('HS_UNSET_VAR')", ""},
      {"ENVRON$('verbose')", "YES"},           // otherwise the command line, unquoted values upper case
      {"ENVRON$('mode')", "Fast"},             // found with the name's case changed
      {"ENVRON$('nothere')", ""},
      {"ENVRON$('A';7;9)", "PLAIN"},           // FIT: nothing removed, so upper case
      {"ENVRON$('B';7;9)", " in quotes "},
      {"ENVRON$('c';7;9)", "Q"},
      {"ENVRON$('Z';7;9)", ""},
      {"ENVRON$('A';7;200)", ""},              // no such list reads as empty
      {"ENVRON$('')", "#163"},
      {"ENVRON$(5)", "#128"},
      {"ENVRON$('A';1;2;3)", "#147"},
  };
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
}

TEST_F(SystemBuiltinsTest, StackAndIndexedLists) {
  const Case cases[] = {
      {"_$(31;0;'x')", "x"},
      {"_$(31;0;'x');_$(31;0;'y');_$(31;-1);_$(31)", "x"},
      {"_$(31;-5);_$(31)", ""},             // popping an empty stack is no error
      {"_$(;0;'a');_$()", "a"},              // list 30 by default
      {"_$(20;3;'v');_$(20;3)", "v"},
      {"_$(20;1)", ""},
      {"_$(20;-1)", "#147"},                 // indexed lists have no pops
      {"_$(39)", "#159"},                    // lists are numbered 0 to 38
      {"_$(-1)", "#159"},
      {"_$(20;3;5)", "#128"},
      {"_$(1;2;3;4)", "#147"},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
  }
  EXPECT_EQ(evalRun("_$(20;3;'v')"), "v");
  EXPECT_EQ(listCount(20), 4);  // empty items 0 to 2 before it
  EXPECT_EQ(evalRun("_$(32;0;'p');_$(32;0;'q')"), "q");
  EXPECT_EQ(listCount(32), 2);
  EXPECT_EQ(evalRun("_$(32;-1)"), "");
  EXPECT_EQ(text(listTop(32)), "p");
}

TEST_F(SystemBuiltinsTest, ErrReadsClearsAndRecords) {
  errorRecord(rc::SqlError, area::SqlExec);
  errorDetail(rc::SqlError, "detail"_sr, false);
  EXPECT_EQ(evalRun("ERR()"), "162");
  EXPECT_EQ(evalRun("ERR(5)"), "5");  // clears the record and the detail, then gives the number
  EXPECT_EQ(errorLast().code, 0);
  EXPECT_EQ(errorLast().area, 0u);
  EXPECT_EQ(detail(), "");

  EXPECT_EQ(evalRun("ERR(150)"), "150");
  EXPECT_EQ(errorLast().code, 150);
  EXPECT_EQ(errorLast().area, 0u);
  EXPECT_EQ(evalRun("ERR(0)"), "");
  EXPECT_EQ(errorLast().code, 0);

  // A detail ending in a zero byte is frozen for errorDetail, not for ERR.
  errorDetail(0, strMake("frozen\0", 7), false);
  EXPECT_EQ(evalRun("ERR('')"), "");
  EXPECT_EQ(detail(), "");

  const Case cases[] = {
      {"ERR('1/0')", ""},      // division by zero is no error: numeric result 0
      {"ERR(\"'a'\")", "1"},   // a string result
      {"ERR('3+')", "147"},    // the code of the failure is the value
      {"ERR(1;2)", "#147"},
      {"ERR(3+)", "#147"},     // run although its argument failed
  };
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
}

TEST_F(SystemBuiltinsTest, TimeTexts) {
  const Case cases[] = {
      {"TIME$(3723004)", "0102"},
      {"TIME$(3723004;1)", "01:02"},
      {"TIME$(3723004;3)", "01:02:03"},
      {"TIME$(3723004;7)", "01:02:03.004"},
      {"TIME$('01:02:03';3)", "01:02:03"},
      {"TIME$('90';11)", "00:01:30"},     // flag 8: a text of seconds
      {"TIME$('1.5';15)", "00:00:01.500"},
      {"TIME$(1;2;3)", "#147"},
      {"TIME$(1;'x')", "#128"},
  };
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
  EXPECT_EQ(evalRun("TIME$()").size(), 4u);   // now, as hhmm
  EXPECT_EQ(evalRun("TIME$(;3)").size(), 8u);

  std::string file = write("stamp.txt", "x");
  EXPECT_EQ(evalRun("TIME$('" + file + "';131)").size(), 8u);  // flag 0x80: the file's time of day
  EXPECT_EQ(evalRun("TIME$('" + folder + "/missing';131)"), "#164");
}

TEST_F(SystemBuiltinsTest, TimeWaits) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(evalRun("TIME$(300;64)"), "");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 290);

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(evalRun("TIME$('0.2';72)"), "");  // seconds as a text
  waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 190);

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(evalRun("TIME$(-5000;64)"), "");  // nothing to wait for
  waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 4000);
}

// Stand-in for the external runner of hook slot 1.
std::vector<std::string> runnerCalls;
bool runnerAnswers = true;
RunCode externalRunner(const HookCall& call) {
  runnerCalls.push_back(text(call.name) + "|" + text(call.value));
  if (runnerAnswers) listPush(30, "ran"_sr);
  return 0;
}

TEST_F(SystemBuiltinsTest, ExecRunsProceduresAndTheRunner) {
  std::string proc = write("set.prc", "A=5\r\nB=A+1\r\n");
  EXPECT_EQ(evalRun("EXEC$('" + proc + "')"), "");
  EXPECT_EQ(intVar("B"), 6);
  EXPECT_EQ(evalRun("EXEC$('" + folder + "/missing.prc')"), "");  // a missing file runs nothing
  write("bad.prc", "3+");
  EXPECT_EQ(evalRun("EXEC$('" + folder + "/bad.prc')"), "#147");

  // Calling itself ends with an error, not with an exhausted machine.
  std::string self = folder + "/self.prc";
  write("self.prc", "EXEC$('" + self + "')");
  std::string outcome = evalRun("EXEC$('" + self + "')");
  ASSERT_EQ(outcome[0], '#');
  EXPECT_GE(std::stoi(outcome.substr(1)), 128);
  fresh();

  EXPECT_EQ(evalRun("EXEC$('prog')"), "#148");  // no extension: the runner, which is missing
  EXPECT_NE(detail().find("EXEC$"), std::string::npos);
  EXPECT_EQ(evalRun("EXEC$('" + proc + "';'x')"), "#148");

  runnerCalls.clear();
  hookSet(hook::ExternalRunner, externalRunner);
  ASSERT_EQ(listPush(30, "older"_sr), 0);
  EXPECT_EQ(evalRun("EXEC$('prog';'-a b')"), "ran");
  EXPECT_EQ(runnerCalls, std::vector<std::string>{"prog|-a b"});
  EXPECT_EQ(text(listTop(30)), "older");
  runnerAnswers = false;
  EXPECT_EQ(evalRun("EXEC$('prog')"), "");  // it added nothing: older items are not its result
  EXPECT_EQ(text(listTop(30)), "older");
  runnerAnswers = true;
}

// Stand-in for the database slot hook of slot 27.
std::vector<int32_t> slotCalls;
RunCode slotHook(const HookCall& call) {
  slotCalls.push_back(call.number);
  return call.number == 0 ? 3 : 7;
}
RunCode deepSlotHook(const HookCall& call) { return call.number == 0 ? 9 : 0; }

TEST_F(SystemBuiltinsTest, SqlChildWithoutTheDatabaseLayer) {
  EXPECT_EQ(evalRun("SQLCHILD(1)"), "#148");
  EXPECT_EQ(errorLast().code, rc::FeatureRemoved);
  EXPECT_EQ(errorLast().area, 27u);
}

TEST_F(SystemBuiltinsTest, SqlChildRunsInAFreshSlotAndHandsItBack) {
  slotCalls.clear();
  hookSet(hook::SqlChild, slotHook);
  sysIntSet(sysvar::CurRow, 11);
  sysIntSet(sysvar::Ier, 4);
  EXPECT_EQ(evalRun("SQLCHILD(S=_SQLSTK;R=_CURROW;_IER=99)"), "7");
  EXPECT_EQ(intVar("S"), 3);  // the arguments ran in the child slot
  EXPECT_EQ(intVar("R"), 0);
  EXPECT_EQ(sysInt(sysvar::CurRow), 11);
  EXPECT_EQ(sysInt(sysvar::Ier), 4);
  EXPECT_EQ(sysInt(sysvar::SqlStk), 2);
  EXPECT_EQ(slotCalls, (std::vector<int32_t>{0, 3}));

  hookSet(hook::SqlChild, deepSlotHook);
  EXPECT_EQ(evalRun("SQLCHILD(1)"), "#168");
}

}  // namespace
