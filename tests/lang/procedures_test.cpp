// Procedure files, assignment targets, arrays, dot constants and the operand hooks.
#include "lang/procedures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Each test gets its own folder for procedure files, removed with its content afterwards.
class ProceduresTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(sysVarsCreate(), 0);
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/procedures_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // Takes out the hook that SystemArraysGoToTheirHook installs, while the base class is still
    // set up.
    hookSet(hook::SystemArrays, nullptr);
    std::filesystem::remove_all(folder);
    RuntimeTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& content) {
    std::string path = folder + "/" + name;
    // Binary mode keeps "\r\n" and "\n" as given. The unnamed stream closes at the end of the
    // statement, so the file is complete before it is run.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Also checks that running a file leaves the temporary stack as it was, which holds for missing
  // and failing files too because they go through here.
  RunCode run(const std::string& path, uint16_t flags = 0, StrRef prefix = kEmpty) {
    uint16_t mark = tempMark();
    RunCode code = runProcedureFile(sref(path), flags, prefix);
    EXPECT_EQ(tempMark(), mark);
    return code;
  }
  std::string folder;
};

// Either line ending separates expressions, and an empty line at the end is harmless. Blanks and
// tabs outside quotes do not count, while the blank in 'x y' is kept.
TEST_F(ProceduresTest, LinesBecomeOneListOfExpressions) {
  EXPECT_CODE(run(write("two.prc", "A=1\r\nB=A+1\r\n")), 0);
  EXPECT_EQ(evalRun("B"), "2");
  EXPECT_CODE(run(write("lf.prc", "C$ = 'x y'\nD = 3 *\t2\n\n")), 0);
  EXPECT_EQ(evalRun("C$"), "x y");
  EXPECT_EQ(evalRun("D"), "6");
}

TEST_F(ProceduresTest, PrefixIsRemovedOutsideQuotes) {
  EXPECT_CODE(run(write("p.prc", "P.X=5\nS$='P.X'"), 0, "P"_sr), 0);
  EXPECT_EQ(evalRun("X"), "5");
  EXPECT_EQ(evalRun("S$"), "P.X");
}

TEST_F(ProceduresTest, MissingFilesAndFailures) {
  std::string missing = folder + "/missing.prc";
  // A missing file is no error by itself; only MustExist turns it into one. An empty file is
  // treated like a missing one.
  EXPECT_CODE(run(missing), 0);
  EXPECT_CODE(run(missing, procFlag::MustExist), rc::FileNotFound);
  EXPECT_EQ(text(errorDetailText()), missing);
  EXPECT_CODE(run(write("empty.prc", ""), procFlag::MustExist), rc::FileNotFound);
  errorRecord(0, 0);
  // Lines before the failing one keep their effect and later ones do not run: A is 1 and C was
  // never set, so A*10+C gives 10.
  EXPECT_CODE(run(write("bad.prc", "A=1\nB$=2\nC=3")), rc::TypeMismatch);
  EXPECT_EQ(evalRun("A*10+C"), "10");
}

TEST_F(ProceduresTest, FoundInTheApplicationFolders) {
  write("lib.prc", "FOUND=1");
  // Folders are separated by commas, and one that does not exist is passed over. The search uses
  // only the file name, so the folder in "/elsewhere/lib.prc" does not matter.
  std::string folders = "/nonexistent," + folder;
  ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(folders)), 0);
  EXPECT_CODE(run("/elsewhere/lib.prc", procFlag::MustExist), 0);
  EXPECT_EQ(evalRun("FOUND"), "1");
}

TEST_F(ProceduresTest, LargeFileIsEvaluatedWithoutASecondCopy) {
  // 60000 bytes with blanks: the text and a prepared copy would not both fit.
  std::string content;
  while (content.size() < 60000) content += "N = N + 1\n";
  // Each line is 10 bytes, so 60000 bytes hold 6000 additions. N starts as a missing variable,
  // which reads as zero.
  EXPECT_CODE(run(write("big.prc", content)), 0);
  EXPECT_EQ(evalRun("N"), "6000");
}

// The indexes of the first read become the highest ones: T(2) creates elements 0 to 2, and T(3) is
// then out of range.
TEST_F(ProceduresTest, ArraysAreCreatedByTheirFirstRead) {
  EXPECT_EQ(evalRun("T(2)"), "");
  EXPECT_EQ(arrayTotal("T("_sr), 3);
  EXPECT_EQ(evalRun("T(3)"), "#168");
  EXPECT_EQ(evalRun("T(1)=4;T(0)+T(1)+T(2)"), "4");
  EXPECT_EQ(evalRun("T(1)=T(1)+1;T(1)"), "5");
  // Row-major, bounded by the total only.
  EXPECT_EQ(evalRun("M(2,2);M(1,2)=9;M(0,5)"), "9");
  // M is 3 x 3, so this is position 2 x 3 + 3 = 9, one past the last element at 8.
  EXPECT_EQ(evalRun("M(2,3)"), "#168");
  EXPECT_EQ(evalRun("Q(1,1,1,1)"), "");
  // Four dimensions are the limit; the line before still works with four.
  EXPECT_EQ(evalRun("R(1,1,1,1,1)"), "#149");
  // A size of a single element is refused.
  EXPECT_EQ(evalRun("U(0)"), "#147");
  // A failed creation leaves the name without storage.
  EXPECT_EQ(evalRun("U(1)"), "#168");
  // Unlike a read, an assignment does not create this array.
  EXPECT_EQ(evalRun("W(1)=3"), "#149");
}

// Sizes and positions are computed in 32 bits: nothing wraps into a smaller
// array or back into an array's range.
TEST_F(ProceduresTest, ArraySizesAndPositionsDoNotWrap) {
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"A(65534,65534)", "#145"},  // 65535 x 65535 elements
      {"B(1,65534)", "#145"},      // 131070 elements, once taken for 65534
      {"B(65535,5)", "#168"},      // the name without storage
      {"V(65535)", "#145"},        // a dimension of 65536
      {"C(65534)", ""},            // the largest array
      {"C(65534)=3;C(65534)", "3"},
      {"C(65535)", "#168"},
      {"D(1,30000)", ""},
      {"D(3,0)", "#168"},  // 90003, once element 24467
      {"D(5)", "#168"},    // the missing first index reads as 65535
      {"D(0,65535)=1;D(1,5)", "#168"},
      {"D(1,30000)=2;D(1,30000)", "2"},
      {"D(65536,0)", "#168"},  // indexes beyond 16 bits do not wrap to 0
      {"D(0-1,0)", "#168"},
      {"E(65536)", "#145"},
      {"G(2,2,2,65534)", "#145"},
      {"H(15,15,15,15)", "#145"},  // 16 to the 4th
      {"K(14,14,14,14)", ""},
      {"K(14,14,14,14)=7;K(0,0,0,50624)", "7"},  // row-major, bounded by the total only
  };
  // The rows share one context and their order matters: later rows use arrays that earlier ones
  // created or failed to create. D holds 2 x 30001 = 60002 elements and K holds 15^4 = 50625, so
  // 50624 is its last position.
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
}

TEST_F(ProceduresTest, ElementKinds) {
  // Integer elements cut the fraction off, where assigning a plain integer variable rounds it.
  EXPECT_EQ(evalRun("I(3);I(1)=0-2.75;I(1)"), "-2");
  // Only 16 bits are kept: 40000 - 65536 = -25536.
  EXPECT_EQ(evalRun("I(2)=40000;I(2)"), "-25536");
  EXPECT_EQ(evalRun("N#(3);N#(1)=0-2.75;N#(1)"), "-2.75");
  // The text before the size is the template: it sets the length of every element and its first
  // content. A shorter value overwrites just the beginning ("xbc"), and a longer one is cut to
  // three characters.
  EXPECT_EQ(evalRun("S$('abc';2);S$(0)"), "abc");
  EXPECT_EQ(evalRun("S$(1)='x';S$(1)"), "xbc");
  EXPECT_EQ(evalRun("S$(2)='wxyz';S$(2)"), "wxy");
  EXPECT_EQ(evalRun("S$(2)+S$(0)"), "wxyabc");
  EXPECT_EQ(evalRun("E$(3)"), "#147");  // no element template
  // A text array too large for memory is refused.
  EXPECT_EQ(evalRun("L$('" + std::string(1000, ' ') + "';30000)"), "#145");
}

TEST_F(ProceduresTest, HashArrayIsCreatedByItsFirstAssignment) {
  EXPECT_EQ(evalRun("_#(4)=7"), "7");
  // The size is fixed at 257, elements 0 to 256, whatever index the first assignment names.
  EXPECT_EQ(arrayTotal("_#("_sr), 257);
  uint16_t mark = tempMark();
  ASSERT_EQ(arrayReadAt("_#("_sr, 4), 0);
  EXPECT_EQ(text(NumToText(TopNum())), "7");
  tempRelease(mark);
  EXPECT_EQ(evalRun("_#(256)=1"), "1");
  EXPECT_EQ(evalRun("_#(257)=1"), "#168");
}

TEST_F(ProceduresTest, FillAndLinearAccess) {
  ASSERT_EQ(evalRun("F#(9)"), "");
  uint16_t mark = tempMark();
  ASSERT_EQ(PushNum(IntToNum(3)), 0);
  // The count reaches far past the end and is cut there. Elements 7 to 9 become 3 and element 6
  // stays zero, so the sum below is 0 + 30 + 300.
  EXPECT_CODE(arrayFill("F#("_sr, tempTop(), 7, 65535), 0);
  EXPECT_CODE(arrayFill("NONE("_sr, tempTop(), 0, 1), rc::DataOutBound);
  tempRelease(mark);
  EXPECT_EQ(evalRun("F#(6)+F#(7)*10+F#(9)*100"), "330");
  EXPECT_CODE(arrayReadAt("F#("_sr, 10), rc::DataOutBound);
  EXPECT_CODE(arrayWriteAt("NONE("_sr, 0, "x"_sr), rc::DimStructError);
  // Failed reads and writes leave nothing on the stack.
  EXPECT_EQ(tempMark(), mark);
}

// Text and number do not convert into each other on assignment (128). The left side must be a
// plain name, so a literal or a name in parentheses gives 147. An assignment yields its value,
// which lets A=B=C=2 set all three.
TEST_F(ProceduresTest, AssignmentTargets) {
  EXPECT_EQ(evalRun("X$=5"), "#128");
  EXPECT_EQ(evalRun("X=''"), "#128");
  EXPECT_EQ(evalRun("5=X"), "#147");
  EXPECT_EQ(evalRun("(X)=5"), "#147");
  EXPECT_EQ(evalRun("{f}=3"), "#148");
  EXPECT_EQ(evalRun("A=B=C=2;A+B+C"), "6");
  EXPECT_EQ(evalRun("A$=B$='q';A$+B$"), "qq");
}

// Names are case-sensitive: ".TOP" is not ".top" and reads as empty. A dot followed by a digit is
// a number. "1.005" is rounded to two decimals when it is read.
TEST_F(ProceduresTest, DotConstantsAndNumberLiterals) {
  struct {
    const char* token;
    const char* value;
  } cases[] = {
      {".envron", ""},      {".cmdline", "1"}, {".funclist", "8"}, {".envvar", "9"},
      {".datey", "10000"},  {".top", "36"},    {".compat_ser", "2048"},
      {".TOP", ""},         {".5", ".5"},      {"12D2", "1200"},   {"1.005", "1.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(evalRun(c.token), c.value) << c.token;
  // The name is passed without its dot, and -1 means there is no such constant.
  EXPECT_EQ(dotConstant("sysmsg"_sr), 9);
  EXPECT_EQ(dotConstant("nothing"_sr), -1);
}

// The element number of the latest hook call, kept so the test can see that the index was
// evaluated first.
int lastSystemIndex = -1;
RunCode systemArray(const HookCall& call) {
  lastSystemIndex = call.number;
  // The name is a pointer with a length, so the length has to be passed along.
  std::string name(call.name.ptr, call.name.len);
  return tempPush(name == "_LIST$" ? "item"_sr : "12"_sr);
}

TEST_F(ProceduresTest, SystemArraysGoToTheirHook) {
  // With no hook set, these arrays read as zero or empty without an error.
  EXPECT_EQ(evalRun("_X(3)"), "");
  EXPECT_EQ(evalRun("_X$(3)+'!'"), "!");
  hookSet(hook::SystemArrays, systemArray);
  EXPECT_EQ(evalRun("_LIST$(2+1)"), "item");
  EXPECT_EQ(lastSystemIndex, 3);
  // The hook pushes the text "12"; for a name without "$" it is used as a number, so adding 1
  // gives 13.
  EXPECT_EQ(evalRun("_N(1)+1"), "13");
}

}  // namespace
