// External programs: the start through the elevation helper, the words it is given, the outcome waited for.
#include "flow/external.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/test_support.h"

namespace {

// A stand-in helper that writes each word it was given on a line of its own
// and then exits with the status of STAND_IN_EXIT (or kills itself).
constexpr const char* kHelper =
    "#!/bin/sh\n"
    "for word in \"$@\"; do printf '%s\\n' \"$word\"; done >\"$STAND_IN_WORDS\"\n"
    "[ \"$STAND_IN_EXIT\" = kill ] && kill -9 $$\n"
    "exit \"$STAND_IN_EXIT\"\n";

class ExternalTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    for (const char* name : kNames) {
      const char* value = getenv(name);
      // Copied at once, because the setenv calls below may overwrite what getenv points to.
      // nullopt keeps an unset variable apart from an empty one.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    helper_ = make("helper", kHelper);
    chmod(helper_.c_str(), 0755);
    setenv("HOSTSYNC_ELEVATE", helper_.c_str(), 1);
    setenv("STAND_IN_WORDS", path("words").c_str(), 1);
    setenv("STAND_IN_EXIT", "0", 1);
  }
  void TearDown() override {
    // A test that stopped at a failed assertion may have left its program running; it is waited
    // for before the folder is torn down.
    externalWait();
    // saved_ runs parallel to kNames, so both must keep the same order.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
    ScratchFolderTest::TearDown();
  }
  // The outcome of an elevated start of /bin/true with the helper exiting so.
  RunCode elevatedOutcome(const char* helperExit) {
    // The helper inherits its environment at the start, so the status has to be set before
    // runExternal.
    setenv("STAND_IN_EXIT", helperExit, 1);
    errorRecord(0, 0);
    // A start that fails gives its own code here, and there is then no program to wait for.
    if (RunCode started = runExternal("/bin/true"_sr, "/confirm"_sr, "runas"_sr)) return started;
    return externalWait();
  }
  std::string words() const { return slurp(path("words")); }

  static constexpr const char* kNames[] = {"HOSTSYNC_ELEVATE", "STAND_IN_WORDS", "STAND_IN_EXIT"};
  std::vector<std::optional<std::string>> saved_;
  std::string helper_;
};

TEST_F(ExternalTest, HelperGetsTheAbsoluteProgramAndTheWordsOfTheArguments) {
  // The double space makes no empty word. Quotes hold a word with a space together but stay in it:
  // /FILE:'/tmp/a b' arrives as one word with both quote marks.
  ASSERT_CODE(runExternal("/bin/true"_sr, "/confirm  /FILE:'/tmp/a b' -x \"q r\""_sr, "runas"_sr), 0);
  ASSERT_CODE(externalWait(), 0);
  EXPECT_EQ(words(), "/bin/true\n/confirm\n/FILE:'/tmp/a b'\n-x\n\"q r\"\n");

  // No arguments: the program alone; a relative program is made absolute.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  RunCode started = runExternal("helper"_sr, ""_sr, "RunAs"_sr);
  // Back to the former folder before the start is judged, since a failing ASSERT would leave the
  // whole process in the scratch folder.
  ASSERT_EQ(chdir(here), 0);
  ASSERT_CODE(started, 0);
  ASSERT_CODE(externalWait(), 0);
  EXPECT_EQ(words(), helper_ + "\n");
}

TEST_F(ExternalTest, HelperCommandMayCarryItsOwnWords) {
  // Quotes in the helper command group words and are then dropped, so 'a b' arrives as a b, unlike
  // the quotes in the arguments, which are kept.
  setenv("HOSTSYNC_ELEVATE", (helper_ + " --user 'a b'").c_str(), 1);
  ASSERT_CODE(runExternal("/bin/true"_sr, "x"_sr, "runas"_sr), 0);
  ASSERT_CODE(externalWait(), 0);
  EXPECT_EQ(words(), "--user\na b\n/bin/true\nx\n");
}

TEST_F(ExternalTest, OutcomeOfTheElevatedInstance) {
  struct Case {
    const char* helperExit;
    RunCode outcome;
  } cases[] = {
      {"0", 0},
      {"126", rc::UserCanceled},      // the prompt was dismissed
      {"127", rc::PermissionDenied},  // not authorised, or no agent
      {"131", rc::FileIo},            // the instance's own code
      {"175", rc::PermissionDenied},
      {"kill", rc::ChildExecError},
  };
  // 126 and 127 are read as the helper's own answers and translated, other statuses pass as the
  // instance's code, and an end by a signal becomes ChildExecError.
  for (const Case& c : cases) EXPECT_CODE(elevatedOutcome(c.helperExit), c.outcome) << c.helperExit;
  EXPECT_CODE(externalWait(), 0);  // nothing left to wait for
}

// These failures come from runExternal itself, not from the later wait, and must leave nothing to
// wait for.
TEST_F(ExternalTest, StartsThatCannotHappen) {
  setenv("HOSTSYNC_ELEVATE", path("no-such-helper").c_str(), 1);
  EXPECT_CODE(runExternal("/bin/true"_sr, ""_sr, "runas"_sr), rc::Undefined);
  // With a working helper again, the missing program alone must stop the start.
  setenv("HOSTSYNC_ELEVATE", helper_.c_str(), 1);
  EXPECT_CODE(runExternal(sref(path("no-such-program")), ""_sr, "runas"_sr), rc::Undefined);
  EXPECT_CODE(runExternal("/bin/true"_sr, ""_sr, "print"_sr), rc::Undefined);
  // The arguments are a string that carries an error instead of text; it must not be passed on as
  // words.
  EXPECT_CODE(runExternal("/bin/true"_sr, strError(rc::OutOfMemory), "runas"_sr), rc::Undefined);
  EXPECT_CODE(runExternal("no-such-program-anywhere"_sr, ""_sr, ""_sr), rc::Undefined);
  EXPECT_CODE(externalWait(), 0);
  // The helper creates this file as its first step, so its absence shows that it never ran in this
  // test.
  EXPECT_FALSE(std::ifstream(path("words")).good());
}

TEST_F(ExternalTest, OpenStartsTheProgramItself) {
  ASSERT_CODE(runExternal(sref(helper_), "a 'b c'"_sr, "open"_sr), 0);
  EXPECT_CODE(externalWait(), 0);
  EXPECT_EQ(words(), "a\n'b c'\n");
  // The same status that means UserCanceled when it comes through the helper.
  setenv("STAND_IN_EXIT", "126", 1);
  ASSERT_CODE(runExternal(sref(helper_), ""_sr, ""_sr), 0);
  EXPECT_CODE(externalWait(), 126);  // no helper between: 126 is the program's own
}

// The fallback is handed nothing but the program, so the test sets its answer and reads back its
// argument through these two globals.
RunCode gFallbackGot = 0;
std::string gFallbackWord;
RunCode fallbackFinds(StrRef program) {
  gFallbackWord = text(program);
  return gFallbackGot;
}

TEST_F(ExternalTest, FallbackWhenTheHelperCannotStart) {
  setenv("HOSTSYNC_ELEVATE", path("no-such-helper").c_str(), 1);
  gFallbackGot = 1;
  // The fallback is asked about the first word alone, without "extra". Its answer 1 turns the
  // failed start into FileNotFound, 0 into PermissionDenied, and without a fallback the start's
  // own code stays.
  EXPECT_CODE(runElevated("/opt/app/hostsync extra"_sr, "/confirm"_sr, fallbackFinds), rc::FileNotFound);
  EXPECT_EQ(gFallbackWord, "/opt/app/hostsync");
  gFallbackGot = 0;
  EXPECT_CODE(runElevated("/bin/true"_sr, "/confirm"_sr, fallbackFinds), rc::PermissionDenied);
  EXPECT_CODE(runElevated("/bin/true"_sr, "/confirm"_sr, nullptr), rc::Undefined);
  setenv("HOSTSYNC_ELEVATE", helper_.c_str(), 1);
  // Emptied so that the check below can tell that a helper that starts leaves the fallback
  // uncalled.
  gFallbackWord.clear();
  EXPECT_CODE(runElevated("/bin/true"_sr, "/confirm"_sr, fallbackFinds), 0);
  EXPECT_EQ(gFallbackWord, "");
}

}  // namespace
