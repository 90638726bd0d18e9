// Built-in functions on files and streams: sizes and record counts, reading, writing, parameter files.
#include "lang/builtins_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/builtins_system.h"
#include "lang/builtins_text.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Runs the file functions through expressions against a temporary folder, then checks the value,
// the bytes on disk, the error record or the log. The fixture makes the folder and installs the
// functions, and its helpers write a file, quote a path for an expression and read a file back.
// Results are compared as texts: the number 0 shows as an empty text, and a failed evaluation as #
// and its code. A code without # is an ordinary value, so WRITE gives 131 for a missing folder but
// #147 for a missing argument.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileBuiltinsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Text and system functions are installed as well, because the expressions below also call
    // FN$MIDS and _$.
    builtinsTextInstall();
    builtinsSystemInstall();
    builtinsFilesInstall();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array; folder is set
    // only once that has succeeded.
    char pattern[] = "/tmp/builtins_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  // The base teardown comes first, so that no stream still holds a file in the folder when it is
  // deleted.
  void TearDown() override {
    RuntimeTest::TearDown();  // closes the streams still open
    std::filesystem::remove_all(folder);
  }
  std::string write(const std::string& name, const std::string& content) {
    std::string path = folder + "/" + name;
    // The unnamed ofstream is closed at the end of this statement, so the content is on disk
    // before the path is returned. Binary mode keeps \r\n as given, and an existing file is
    // replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The name goes between the quotes unescaped, so it must not contain a single quote; it may
  // contain subfolders.
  std::string q(const std::string& name) { return "'" + folder + "/" + name + "'"; }
  std::string folder;
};

// Stand-in for the record count of the data layer (hook slot 28).
RunCode recordCount(const HookCall& call) {
  if (text(call.name) == "CUSTOMERS") return PushNum(IntToNum(42));
  std::string name = text(call.name);
  // Compares the last six characters, so a full path ending in /minus matches whatever the
  // temporary folder is called. The length test keeps substr from starting before the text.
  if (name.size() > 6 && name.substr(name.size() - 6) == "/minus") return PushNum(IntToNum(-1));
  return kHookNotMine;
}

// The same CUSTOMERS expression runs before and after hookSet, so the change from 0 to 42 can only
// come from the hook. A missing file also reads as 0, not as a failure.
TEST_F(FileBuiltinsTest, LengthOfFilesFoldersAndNumberedFiles) {
  write("ten.txt", "0123456789");
  EXPECT_EQ(evalRun("FN#FLEN(" + q("ten.txt") + ")"), "10");
  EXPECT_EQ(evalRun("FN#FLEN('" + folder + "')"), "");  // a folder is 0
  EXPECT_EQ(evalRun("FN#FLEN(" + q("missing") + ")"), "");
  EXPECT_EQ(evalRun("FN#FLEN(3)"), "#128");
  EXPECT_EQ(evalRun("FN#FLEN('CUSTOMERS')"), "");  // no hook: a file of that name
  hookSet(hook::RecordCount, recordCount);
  EXPECT_EQ(evalRun("FN#FLEN('CUSTOMERS')"), "42");
  EXPECT_EQ(evalRun("FN#FLEN(" + q("ten.txt") + ")"), "10");  // not a numbered file
  write("minus", "abc");
  EXPECT_EQ(evalRun("FN#FLEN(" + q("minus") + ")"), "3");  // -1 from the hook also falls back
}

// The second argument is a zero-based offset and the third a length: offset 6 of the 11 bytes
// leaves "world", while asking for 50 bytes gives nothing rather than the 11 that exist.
TEST_F(FileBuiltinsTest, ReadFilesAndFailedReads) {
  write("hello.txt", "hello world");
  const std::pair<std::string, std::string> cases[] = {
      {"READ$(" + q("hello.txt") + ")", "hello world"},
      {"READ$(" + q("hello.txt") + ";6)", "world"},
      {"READ$(" + q("hello.txt") + ";0;5)", "hello"},
      {"READ$(" + q("hello.txt") + ";0;50)", ""},  // a short read fails
      {"READ$(" + q("hello.txt") + ";50)", ""},
      {"READ$(" + q("missing.txt") + ")", ""},
      {"READ$('" + folder + "')", ""},
      {"READ$('')", ""},
      {"READ$(99)", ""},
  };
  // Plants a record and a detail before the reads, so that a read which cleared or replaced either
  // would show up after the loop.
  errorRecord(rc::SqlError, area::SqlExec);
  errorDetail(0, "kept"_sr, false);
  for (const auto& c : cases) EXPECT_EQ(evalRun(c.first), c.second) << c.first;
  // Failed reads leave the record and its detail as they were.
  EXPECT_EQ(errorLast().code, rc::SqlError);
  EXPECT_EQ(errorLast().area, area::SqlExec);
  EXPECT_EQ(text(errorDetailText()), "kept");
  // The opposite start: with an empty record, a failed read must not leave a new code behind.
  errorRecord(0, 0);
  EXPECT_EQ(evalRun("READ$(" + q("missing.txt") + ")"), "");
  EXPECT_EQ(errorLast().code, 0);
  EXPECT_EQ(evalRun("READ$(1;2;3;4)"), "#147");
  EXPECT_EQ(evalRun("READ$(" + q("hello.txt") + ";'x')"), "#128");
}

// Offset 0 goes back to the start and -1 goes on from the current position. Length -1 takes one
// line without its line end, be it \r\n or \n, and length 0 takes nothing but gives \x1a once the
// end is reached. The last read asks for 300 of 14 bytes and gets an empty text.
TEST_F(FileBuiltinsTest, ReadStreams) {
  std::string path = write("lines.txt", "one\r\ntwo\nthree");
  RunCode stream = streamOpen(sref(path), streamFlag::ReadOnly);
  // streamOpen returns a stream number or an error code in the same type; only values below
  // kStreamCount are stream numbers.
  ASSERT_LT(stream, kStreamCount);
  std::string s = std::to_string(stream);
  EXPECT_EQ(evalRun("READ$(" + s + ")"), "one");  // offset 0, one line
  EXPECT_EQ(evalRun("READ$(" + s + ";-1;-1)"), "two");
  EXPECT_EQ(evalRun("READ$(" + s + ";-1;0)"), "");  // not yet at the end
  EXPECT_EQ(evalRun("READ$(" + s + ";-1;-1)"), "three");
  EXPECT_EQ(evalRun("READ$(" + s + ";-1;0)"), "\x1a");
  EXPECT_EQ(evalRun("READ$(" + s + ";0;3)"), "one");
  EXPECT_EQ(evalRun("READ$(" + s + ";0;300)"), "");
}

// A line longer than a text can hold comes in pieces that add up to it, and
// the loop goes on to the next line and the end.
TEST_F(FileBuiltinsTest, ReadLongLineInPieces) {
  std::string longLine(70000, 'x');
  // A text holds at most 65535 bytes, so a full first piece ends with this y and the next begins
  // with the z. Among equal x's, bytes swapped at the cut would go unnoticed.
  longLine[65534] = 'y';
  longLine[65535] = 'z';
  std::string path = write("long.txt", longLine + "\r\nend\n");
  RunCode stream = streamOpen(sref(path), streamFlag::ReadOnly);
  ASSERT_LT(stream, kStreamCount);
  std::string s = std::to_string(stream);
  std::vector<std::string> lines;
  // The condition asks for the end with length 0, which consumes nothing, so the body still gets
  // the whole piece. The limit of 10 ends the test if the end is never reported.
  for (int reads = 0; reads < 10 && evalRun("READ$(" + s + ";-1;0)") != "\x1a"; ++reads)
    lines.push_back(evalRun("READ$(" + s + ";-1)"));
  // Must stop the test on failure, because the next lines index three elements.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0] + lines[1], longLine);
  EXPECT_EQ(lines[2], "end");
}

// Offset -3 replaces the file, -1 appends, and a value from 0 up overwrites in place: X at offset
// 1 turns abcdef into aXcdef without changing its length.
TEST_F(FileBuiltinsTest, WriteOffsetsStreamsAndTheLog) {
  std::string path = folder + "/out.txt";
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";-3;'abc')"), "");  // code 0
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";-1;'def')"), "");
  EXPECT_EQ(contents(path), "abcdef");
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";1;'X')"), "");
  EXPECT_EQ(contents(path), "aXcdef");
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";-3;'new')"), "");
  EXPECT_EQ(contents(path), "new");

  // Missing folders and folders give File I/O as the value, never a crash.
  EXPECT_EQ(evalRun("WRITE(" + q("no/such/x.txt") + ";-1;'a')"), "131");
  EXPECT_EQ(evalRun("WRITE('" + folder + "';-1;'a')"), "131");
  EXPECT_EQ(evalRun("WRITE('" + folder + "';-3;'a')"), "131");
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";-1)"), "#147");
  EXPECT_EQ(evalRun("WRITE(" + q("out.txt") + ";-1;5)"), "#128");

  RunCode stream = streamOpen(sref(folder + "/s.txt"), streamFlag::Write);
  ASSERT_LT(stream, kStreamCount);
  EXPECT_EQ(evalRun("WRITE(" + std::to_string(stream) + ";-1;'via stream')"), "");
  // Closed before the file is read back, so the check does not depend on when the stream passes
  // its data on.
  streamClose(stream);
  EXPECT_EQ(contents(folder + "/s.txt"), "via stream");
  EXPECT_EQ(evalRun("WRITE(77;-1;'x')"), "151");

  std::string log = folder + "/app.log";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(log)), 0);
  EXPECT_EQ(evalRun("WRITE('';0;'to the log')"), "");
  EXPECT_NE(contents(log).find("to the log"), std::string::npos);
  // With tracing of function events a failed write is logged with its name.
  sysIntSet(sysvar::Trace, 1);
  EXPECT_EQ(evalRun("WRITE(" + q("no/x") + ";-1;'a')"), "131");
  EXPECT_NE(contents(log).find("\"" + folder + "/no/x\""), std::string::npos);
}

TEST_F(FileBuiltinsTest, SafeRefusesWritesOutsideTheFolder) {
  // The layout holds near misses for a folder check: apple begins with the letters of app, up is a
  // link inside app that leads back to its parent, and link.txt points to a target outside that
  // does not exist yet.
  std::string inside = folder + "/app";
  std::filesystem::create_directory(inside);
  std::filesystem::create_directory(folder + "/apple");
  std::filesystem::create_directory_symlink(folder, inside + "/up");
  std::filesystem::create_symlink(folder + "/target.txt", inside + "/link.txt");

  // Bit 256 alone refuses every write below, even with app listed as a folder; adding bit 512
  // makes the list count.
  sysIntSet(sysvar::Safe, 256);
  EXPECT_EQ(evalRun("WRITE(" + q("app/x.txt") + ";-3;'x')"), "#175");
  EXPECT_FALSE(std::filesystem::exists(inside + "/x.txt"));
  EXPECT_EQ(errorLast().code, rc::PermissionDenied);
  EXPECT_EQ(errorLast().area, area::Streams);
  EXPECT_NE(text(errorDetailText()).find(":" + inside + "/x.txt"), std::string::npos);
  EXPECT_EQ(evalRun("WRITE(1;-1;'x')"), "#175");  // a stream passes the same check

  ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(inside)), 0);
  EXPECT_EQ(evalRun("WRITE(" + q("app/x.txt") + ";-3;'x')"), "#175");  // bit 512 is needed too
  sysIntSet(sysvar::Safe, 256 + 512);
  EXPECT_EQ(evalRun("WRITE(" + q("app/x.txt") + ";-3;'x')"), "");
  EXPECT_EQ(contents(inside + "/x.txt"), "x");
  // Each name starts in or resembles app but ends elsewhere: app/up/y.txt, for example, resolves
  // to y.txt in the parent. The last entry is the folder itself.
  const char* refused[] = {"app/../y.txt", "apple/y.txt", "app/up/y.txt", "app/link.txt", "y.txt", "app"};
  for (const char* name : refused) {
    EXPECT_EQ(evalRun("WRITE(" + q(name) + ";-3;'x')"), "#175") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/y.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/apple/y.txt"));
  // Writing through link.txt would have created this file, so its absence shows that the link was
  // not followed.
  EXPECT_FALSE(std::filesystem::exists(folder + "/target.txt"));
  EXPECT_EQ(evalRun("A=1;WRITE(" + q("app/p.prc") + ";-2;'A')"), "");  // the parameter update too
  EXPECT_EQ(contents(inside + "/p.prc"), "A=1");
  EXPECT_EQ(evalRun("WRITE(" + q("p.prc") + ";-2;'A')"), "#175");
  EXPECT_FALSE(std::filesystem::exists(folder + "/p.prc"));

  ASSERT_EQ(listSet(list::Environment, env::AppFolders, kEmpty), 0);
  EXPECT_EQ(evalRun("WRITE(" + q("y.txt") + ";-3;'y')"), "");  // an empty folder text admits all
}

// Offset -2 takes a list of names and writes their current values as assignments, in the order
// listed. Old lines for those names are dropped and the others follow in their old order: A=1 and
// C$='old' go, B=7 and the _$ line stay. C$ holds a single quote, so its text is put in double
// quotes.
TEST_F(FileBuiltinsTest, ParameterFileUpdate) {
  std::string path = write("params.prc", "B=7\r\nC$='old'\r\n_$(20;1;'a;b')\r\nA=1\r\n");
  EXPECT_EQ(evalRun("A=5;C$=\"it's\";D#=1.5;WRITE(" + q("params.prc") + ";-2;'A, C$,D#')"), "");
  EXPECT_EQ(contents(path), "A=5\r\nC$=\"it's\"\r\nD#=1.5\r\nB=7\r\n_$(20;1;'a;b')");
  // The file ran afterwards: its old lines assigned again.
  EXPECT_EQ(text(listGet(20, 1)), "a;b");
  EXPECT_EQ(evalRun("B"), "7");

  // A missing file is created, and T#(1), never assigned here, is written as 0. Zero appears as a
  // digit in the file, although evalRun shows it as an empty text.
  EXPECT_EQ(evalRun("Z=0;WRITE(" + q("fresh.prc") + ";-2;'Z,T#(1)')"), "");
  EXPECT_EQ(contents(folder + "/fresh.prc"), "Z=0\r\nT#(1)=0");

  // An expression that fails stops the update before anything is written.
  EXPECT_EQ(evalRun("WRITE(" + q("params.prc") + ";-2;'A,FN$MIDS()')"), "147");
  EXPECT_EQ(contents(path), "A=5\r\nC$=\"it's\"\r\nD#=1.5\r\nB=7\r\n_$(20;1;'a;b')");
  EXPECT_EQ(evalRun("WRITE('" + folder + "';-2;'A')"), "164");
}

}  // namespace
