// The procrun runner as a process: output lines, exit status, files and the shared case table.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/evaluator_cases.h"

extern char** environ;

namespace {

// A status of -1 means the process was never started, and 1000 or more that a signal ended it, so
// neither can be taken for a real exit status of 0 to 255.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Empty when HOSTSYNC_BIN is not set; SetUp turns that into a failure with a message.
std::string procrunPath() {
  const char* folder = std::getenv("HOSTSYNC_BIN");
  return folder ? std::string(folder) + "/procrun" : std::string();
}

// Runs procrun with `args`, collecting both outputs until it ends.
Outcome runProcrun(const std::vector<std::string>& args) {
  Outcome outcome;
  std::string program = procrunPath();
  std::vector<char*> argv;
  argv.push_back(program.data());
  // argv needs writable char pointers, while args is const. The copies must stay alive and
  // unchanged until posix_spawn returns, because argv points into them.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and error become the write ends of the two pipes.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  pid_t pid;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write ends. While they are open, read never reports the end of a
  // pipe and the loop below would wait forever.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned == 0) {
    // Both pipes are watched together. Reading one to its end first could leave the child blocked
    // on the other once that one is full, with neither side moving.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else {
          // poll skips negative descriptors, so a finished pipe no longer wakes the loop. The
          // descriptor itself is closed at the end through outPipe or errPipe.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    // Comes after both pipes have ended, so the child cannot be waiting for someone to read its
    // output.
    waitpid(pid, &status, 0);
    // A child ended by signal 11, for instance, gives 1011.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  return outcome;
}

class ProcrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(procrunPath().empty()) << "HOSTSYNC_BIN must name the folder of the executables";
    char pattern[] = "/tmp/procrun_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string write(const std::string& name, const std::string& content) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string folder;
};

// An expected text such as "#147" carries the error code after the "#". Codes from 128 up are
// errors that become the exit status and write to stderr. Lower ones are warnings: they are
// printed, but the status stays 0 and stderr stays empty.
TEST_F(ProcrunTest, CaseTable) {
  for (const EvalCase& c : kEvalCases) {
    Outcome r = runProcrun({"-e", c.expression});
    EXPECT_EQ(r.out, std::string(c.expected) + "\n") << "expression: " << c.expression;
    int code = c.expected[0] == '#' ? std::atoi(c.expected + 1) : 0;
    EXPECT_EQ(r.status, code >= 128 ? code : 0) << "expression: " << c.expression;
    EXPECT_EQ(r.err.empty(), code < 128) << "expression: " << c.expression << " stderr: " << r.err;
  }
}

TEST_F(ProcrunTest, LaterWordsRunAfterAnErrorAndTheFirstErrorIsTheStatus) {
  Outcome r = runProcrun({"-e", "2+3*4", "-e", "'A'+1"});
  EXPECT_EQ(r.out, "14\n#128\n");
  EXPECT_EQ(r.status, 128);
  EXPECT_FALSE(r.err.empty());

  r = runProcrun({"-e", "3+", "-e", "X$=5", "-e", "7"});
  EXPECT_EQ(r.out, "#147\n#128\n7\n");
  EXPECT_EQ(r.status, 147);
  // Two words failed, but only one line is written to stderr.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Array sizes that once overflowed (undefined behaviour in the sanitizer
// build) end with 145 and the array's name.
TEST_F(ProcrunTest, OversizedArraysEndWithAClearCode) {
  for (const char* expression : {"A(65534,65534)", "A(1,65534);A(65535,5)"}) {
    Outcome r = runProcrun({"-e", expression});
    EXPECT_EQ(r.out, "#145\n") << expression;
    EXPECT_EQ(r.status, 145) << expression;
    EXPECT_NE(r.err.find("A("), std::string::npos) << r.err;
  }
}

// State carries over from word to word: the file sees A from the first one and sets B and S$ for
// later ones. The file itself prints nothing, while T(2), which creates the array, prints its
// empty value as an empty line.
TEST_F(ProcrunTest, OneContextForAllWords) {
  std::string file = write("step.prc", "B = A + 1\r\nS$ = 'done'\r\n");
  Outcome r = runProcrun({"-e", "A=41", "-f", file, "-e", "B", "-e", "S$", "-e", "T(2)", "-e", "T(2)=5;T(2)"});
  EXPECT_EQ(r.out, "41\n42\ndone\n\n5\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ProcrunTest, FilesThatAreMissingOrFail) {
  Outcome r = runProcrun({"-f", folder + "/none.prc", "-e", "1"});
  EXPECT_EQ(r.out, "1\n");
  // The missing file decides the status although the next word still runs and prints its result.
  EXPECT_EQ(r.status, 164);
  EXPECT_NE(r.err.find("none.prc"), std::string::npos) << r.err;

  r = runProcrun({"-f", write("bad.prc", "A=1\nB$=2\n")});
  // An error inside a file shows in the status and not on stdout, unlike the error of a -e word.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 128);
}

TEST_F(ProcrunTest, BytesPassUnchanged) {
  // The literal is split after \xf1 because the following "a" would otherwise be read as part of
  // the hexadecimal escape.
  Outcome r = runProcrun({"-e", "'Contrase\xf1" "a'+.tab$+'\"'"});
  EXPECT_EQ(r.out, "Contrase\xf1" "a\t\"\n");
  EXPECT_EQ(r.status, 0);
}

// Words that belong to neither -e nor -f are skipped without a message, before, between and after
// the evaluated ones. A last -e with nothing behind it gives 158 but does not undo the words
// before it.
TEST_F(ProcrunTest, OtherWordsAreNotEvaluatedAndAMissingOperandIsAnError) {
  Outcome r = runProcrun({"/APNAME:x", "verbose", "-e", "1+1", "confirm"});
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.status, 0);
  r = runProcrun({"-e", "1", "-e"});
  EXPECT_EQ(r.out, "1\n#158\n");
  EXPECT_EQ(r.status, 158);
}

TEST_F(ProcrunTest, BuiltinFunctionsAndWarnings) {
  Outcome r = runProcrun({"-e", "fn$trim(' x ';'BOTHTRIM')+INDEXOF('ABXABX';'X';0;1)", "-e", "CHK#(1;'a')",
                          "-e", "CHK#(0;X=1;2)+X"});
  // The first word adds a number to a text and fails with 128. The 125 from CHK# is only a
  // warning, so it does not compete for the exit status.
  EXPECT_EQ(r.out, "#128\n#125\n2\n");
  EXPECT_EQ(r.status, 128);
  // INDEXOF gives 5, and 5 + 48 = 53 is the character code of "5". Both sides of the first "+" are
  // now texts, so no error remains and the 125 leaves the status at 0.
  r = runProcrun({"-e", "fn$trim(' x ';'BOTHTRIM')+FN$CHRS(INDEXOF('ABXABX';'X';0;1)+48)", "-e", "CHK#(1;'a')"});
  EXPECT_EQ(r.out, "x5\n#125\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(ProcrunTest, LongestExpression) {
  // The sum grows two characters at a time from one, so it ends at exactly 65535 characters: 32768
  // ones joined by 32767 plus signs. One more "+1" goes past the limit and gives 146.
  std::string sum = "1";
  while (sum.size() + 2 <= 65535) sum += "+1";
  Outcome r = runProcrun({"-e", sum});
  EXPECT_EQ(r.out, "32768\n");
  r = runProcrun({"-e", sum + "+1"});
  EXPECT_EQ(r.out, "#146\n");
  EXPECT_EQ(r.status, 146);
}

}  // namespace
