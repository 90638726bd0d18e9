// Definition files and parameter blocks: line loading with includes, the block stack, parameter names.
#include "lang/definitions.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks how definition files are read line by line into a list, how their include directives pull
// in other files, and how settings files become a stack of parameter blocks. Tests write small
// files into a scratch folder, load them and compare the filled list with the expected lines. The
// line queue, the environment list and the recorded error are shared state, so a test that loads
// repeatedly empties or resets them in between. The last tests cover parameter names and joining
// queued lines.
class DefinitionsTest : public ScratchFolderTest {
 protected:
  // Copies the entries in order from index 0 and leaves the list as it was, so a test can look at
  // the queue more than once.
  static std::vector<std::string> strings(uint16_t listNo) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < listCount(listNo); ++i) out.push_back(text(listGet(listNo, i)));
    return out;
  }
  // The tab separates the directive from its items. The items are split at commas: the file name,
  // a second item that switches the directive off when filled, and a third that says which
  // failures are forgiven.
  static std::string include(const std::string& rest) { return "#include\t" + rest + "\n"; }

};

using Lines = std::vector<std::string>;

TEST_F(DefinitionsTest, LinesOfMixedEndsGoToTheQueue) {
  // The explicit length of 12 keeps the zero byte inside the text; without it the string would end
  // after d. Both kinds of line end are removed, an empty line counts, and so does a last line
  // without an end, which makes 5.
  std::string name = make("plain.txt", std::string("a\r\nb\nc\r\n\nd\0e", 12));
  EXPECT_EQ(loadFileLines(sref(name)), 5);
  EXPECT_EQ(strings(list::LineQueue), (Lines{"a", "b", "c", "", std::string("d\0e", 3)}));
}

TEST_F(DefinitionsTest, NothingToLoadGives65535) {
  EXPECT_EQ(loadFileLines(""_sr), kNoLines);
  std::string missing = path("missing.txt");
  EXPECT_EQ(loadFileLines(sref(missing)), kNoLines);
  EXPECT_EQ(text(errorDetailText()), missing);
  EXPECT_EQ(loadFileLines(sref(make("empty.txt", ""))), kNoLines);
  // The only line is a switched-off include, which adds nothing to the list. A load that yields no
  // lines is reported like a failed one, not as a count of 0.
  EXPECT_EQ(loadFileLines(sref(make("inert.txt", include("other.txt,x")))), kNoLines);
  EXPECT_EQ(listCount(list::LineQueue), 0);
}

// The third item is a threshold for the error code. A blank file counts as error 131, so 131
// forgives it and 130 does not. A missing file is forgiven at 164 but not at 163. The value 1
// forgives as well, while 0 or no item forgives nothing.
TEST_F(DefinitionsTest, IncludeThresholds) {
  make("inc.txt", "x\ny\n");
  make("common.txt", "never\n");
  make("blank.txt", "");
  struct Case {
    std::string directive;
    uint16_t count;  // kNoLines when the load fails
    RunCode recorded;
    Lines lines;
  } cases[] = {
      {path("inc.txt"), 4, 0, {"first", "x", "y", "last"}},
      {path("common.txt") + ",x", 2, 0, {"first", "last"}},  // a second item makes it inert
      {"missing.txt,,1", 2, 0, {"first", "last"}},
      {"missing.txt,,164", 2, 0, {"first", "last"}},
      {"missing.txt,,0", kNoLines, rc::FileNotFound, {}},
      {"missing.txt", kNoLines, rc::FileNotFound, {}},
      {"missing.txt,,163", kNoLines, rc::FileNotFound, {}},
      {",,0", kNoLines, rc::FileNotFound, {}},
      {path("blank.txt") + ",,131", 2, 0, {"first", "last"}},
      {path("blank.txt") + ",,130", kNoLines, rc::FileIo, {}},
  };
  for (const Case& c : cases) {
    // The error and its detail outlast a load, so both are cleared here. Otherwise a forgiven
    // case, which must record 0, would show the code of the case before it.
    errorRecord(0, 0);
    errorDetail(0, ""_sr, false);
    std::string main = make("main.txt", "first\n" + include(c.directive) + "last");
    EXPECT_EQ(loadFileLines(sref(main)), c.count) << c.directive;
    EXPECT_EQ(strings(list::LineQueue), c.lines) << c.directive;
    EXPECT_EQ(errorLast().code, c.recorded) << c.directive;
    // Loading appends to the queue, so the lines of this case have to go before the next one is
    // compared.
    listTrim(list::LineQueue, 0);
  }
}

TEST_F(DefinitionsTest, FailedIncludeNamesTheFileInTheDetail) {
  std::string main = make("main.txt", "first\n" + include("missing.txt,,0"));
  EXPECT_EQ(loadFileLines(sref(main)), kNoLines);
  // The detail holds the name as written in the directive, not that of the file containing it.
  EXPECT_EQ(text(errorDetailText()), "missing.txt");
  EXPECT_EQ(listCount(list::LineQueue), 0);  // the lines taken before the failure are out again
}

TEST_F(DefinitionsTest, IncludesAreExpandedAndSearchedInTheApplicationFolders) {
  make("apps/shared.txt", "from app folder\n");
  make("docs/local.txt", "from docs\n");
  // The folders are tried in order. The first one does not exist, which must not stop the search
  // from reaching the second.
  ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(path("none") + "," + path("apps"))), 0);
  ASSERT_EQ(listSet(list::Environment, env::HelpFolder, sref(path("docs"))), 0);
  // The first include is found through the application folders. In the second, %HELPPATH% is
  // replaced by the help folder before the file is opened.
  std::string main = make("main.txt", include("shared.txt") + include("%HELPPATH%/local.txt"));
  EXPECT_EQ(loadFileLines(sref(main)), 2);
  EXPECT_EQ(strings(list::LineQueue), (Lines{"from app folder", "from docs"}));
}

TEST_F(DefinitionsTest, IncludedLinesGoToTheNamedList) {
  make("inc.txt", "inner\n");
  std::string main = make("main.txt", "outer\n" + include(path("inc.txt")));
  // The target list is handed down to included files, so inner follows outer in list 30 and the
  // queue stays empty.
  EXPECT_EQ(loadFileLines(sref(main), 30), 2);
  EXPECT_EQ(strings(30), (Lines{"outer", "inner"}));
  EXPECT_EQ(listCount(list::LineQueue), 0);
}

TEST_F(DefinitionsTest, IncludeLoopsEndWith131EvenWhenIgnorable) {
  std::string self = path("self.txt");
  // A threshold of 1 would normally forgive a failure. A loop must end the whole load all the
  // same, or every level would carry on and return its repeated lines.
  make("self.txt", "line\n" + include(self + ",,1"));
  EXPECT_EQ(loadFileLines(sref(self)), kNoLines);
  EXPECT_EQ(errorLast().code, rc::FileIo);
  EXPECT_NE(text(errorDetailText()).find("self.txt"), std::string::npos);
  EXPECT_EQ(listCount(list::LineQueue), 0);

  errorRecord(0, 0);
  make("a.txt", "a\n" + include(path("b.txt")));
  // The loop runs through two files here, so comparing a file with its direct includer would not
  // be enough to end it.
  make("b.txt", "b\n" + include(path("a.txt") + ",,164"));
  EXPECT_EQ(loadFileLines(sref(path("a.txt"))), kNoLines);
  EXPECT_EQ(errorLast().code, rc::FileIo);
  EXPECT_EQ(listCount(list::LineQueue), 0);
  EXPECT_EQ(streamOpen(sref(path("a.txt")), streamFlag::ReadOnly), 3);  // every stream was closed
}

TEST_F(DefinitionsTest, DeepButFiniteIncludesLoad) {
  // Builds a chain in which each file adds one line and includes the next. With a limit of 3, d0
  // to d2 would lead to d3, giving 4 lines from 3 nested includes.
  for (int i = 0; i < kIncludeDepthMax; ++i)
    make("d" + std::to_string(i) + ".txt",
         "level" + std::to_string(i) + "\n" + include(path("d" + std::to_string(i + 1) + ".txt")));
  make("d" + std::to_string(kIncludeDepthMax) + ".txt", "bottom\n");
  EXPECT_EQ(loadFileLines(sref(path("d0.txt"))), kIncludeDepthMax + 1);
  listTrim(list::LineQueue, 0);
  // Rewriting the last file adds one include beyond the limit, and the whole load fails instead of
  // returning the lines above it.
  make("d" + std::to_string(kIncludeDepthMax) + ".txt", "bottom\n" + include(path("end.txt")));
  make("end.txt", "too deep\n");
  EXPECT_EQ(loadFileLines(sref(path("d0.txt"))), kNoLines);
}

TEST_F(DefinitionsTest, OpenDefinitionLooksInTheApplicationFolders) {
  make("apps/screen.pan", "x");
  ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(path("apps"))), 0);
  RunCode stream = openDefinition("screen.pan"_sr);
  // One number carries both outcomes: below kStreamCount it is an open stream that the caller must
  // close, otherwise it is an error code.
  EXPECT_LT(stream, kStreamCount);
  streamClose(stream);
  EXPECT_CODE(openDefinition("sub/screen.pan"_sr), rc::FileNotFound);  // names a folder: no search
  EXPECT_CODE(openDefinition("other.pan"_sr), rc::FileNotFound);
  EXPECT_EQ(text(errorDetailText()), "");
}

TEST_F(DefinitionsTest, SettingsFileBecomesTheCurrentBlock) {
  std::string plain = make("plain.dat", "sqlhost=srv1\r\nuser=ana\r\n");
  std::string quoted = make("quoted.dat", "sqlhost='srv1'\n\nport=5432");
  // This line stands for work already waiting in the queue. Loading a parameter block must leave
  // it there, alone and unchanged.
  ASSERT_EQ(listPush(list::LineQueue, "caller's line"_sr), 0);
  EXPECT_EQ(paramBlockLoad(sref(plain), 0), 0);
  EXPECT_EQ(text(listTop(list::ParamBlocks)), "sqlhost=srv1:user=ana");
  // Values without quotes are read in capitals, so srv1 gives SRV1. The quoted file below keeps
  // its small letters.
  EXPECT_EQ(text(paramGet("sqlhost"_sr)), "SRV1");
  EXPECT_EQ(text(paramGet("absent"_sr)), "");

  // Files after the first may be missing and are skipped. The others are joined with colons and
  // blank lines are dropped. When a name occurs twice the first one wins, so sqlhost comes from
  // the quoted file.
  std::string both = quoted + "," + path("missing.dat") + "," + plain;
  EXPECT_EQ(paramBlockLoad(sref(both), 0), 0);
  EXPECT_EQ(text(listTop(list::ParamBlocks)), "sqlhost='srv1':port=5432:sqlhost=srv1:user=ana");
  EXPECT_EQ(text(paramGet("sqlhost"_sr)), "srv1");
  EXPECT_EQ(text(paramGet("port"_sr)), "5432");
  EXPECT_EQ(strings(list::LineQueue), (Lines{"caller's line"}));

  // Removing the top block brings the one below it back into force. Once both are gone, a name
  // gives an empty text.
  EXPECT_EQ(paramBlockPop(), 0);
  EXPECT_EQ(text(paramGet("sqlhost"_sr)), "SRV1");
  EXPECT_EQ(paramBlockPop(), 0);
  EXPECT_EQ(text(paramGet("sqlhost"_sr)), "");
}

// The first file decides: when it is missing, the later ones are not used. Without the flag no
// block is pushed. With Tolerant an empty block is pushed along with a warning code, so a matching
// pop finds its own block.
TEST_F(DefinitionsTest, MissingFirstSettingsFile) {
  std::string missing = path("missing.dat") + "," + make("later.dat", "a=1");
  EXPECT_EQ(paramBlockLoad(sref(missing), 0), kNoLines);
  EXPECT_EQ(listCount(list::ParamBlocks), 0);
  EXPECT_CODE(paramBlockLoad(sref(missing), paramBlockFlag::Tolerant), rc::UndefWarning);
  EXPECT_EQ(listCount(list::ParamBlocks), 1);
  EXPECT_EQ(text(listTop(list::ParamBlocks)), "");
  EXPECT_EQ(listCount(list::LineQueue), 0);
}

TEST_F(DefinitionsTest, ParameterNames) {
  struct Case {
    uint16_t number;
    std::string name;
  } cases[] = {{61, "FD$"},
               {59, ""},
               {110, ""},
               {127, ""},
               {111, "ACCEPT_PRC%"},
               {126, "STRUCT$"},
               {101, "DEVICE$"},
               {109, "PRCNAME$"},
               {81, "ATEND$"},
               {92, "COLOR$"},
               {78, "IK$(3)"},
               {41, "NUMCAB$"},
               {58, "MAXLIN%"},
               {11, "SCREENSIZE$"},
               {30, "SCRCOLORS$"},
               {1, "MODULES$"},
               {9, "STATMSG$"},
               {0, ""},
               {10, ""},
               {65535, ""}};
  // Numbers that fall in a gap or outside the table, such as 0, 59 or 65535, give an empty name
  // and no error.
  for (const Case& c : cases) EXPECT_EQ(text(paramName(c.number)), c.name) << c.number;

  // The setting picks an entry from the prefix list, counted from 1, so 2 puts B. before the name.
  // A number without a name stays empty and gets no prefix.
  ASSERT_EQ(sysIntSet(sysvar::Aux, 2), 0);
  ASSERT_EQ(listSet(list::Language, lang9::AuxPrefixes, "A,B"_sr), 0);
  EXPECT_EQ(text(paramName(61)), "B.FD$");
  EXPECT_EQ(text(paramName(59)), "");
  ASSERT_EQ(sysIntSet(sysvar::Aux, 1), 0);
  EXPECT_EQ(text(paramName(1)), "A.MODULES$");
}

TEST_F(DefinitionsTest, LinesJoinTakesFromTheFront) {
  for (const char* line : {"a", "", "b", "c"}) ASSERT_EQ(listPush(list::LineQueue, strFromText(line)), 0);
  uint16_t mark = tempMark();
  // Three lines are taken, but the empty one adds neither text nor separator, so a, empty and b
  // give a:b. Only c is left in the queue.
  EXPECT_EQ(text(linesJoin(3, ":"_sr)), "a:b");
  EXPECT_EQ(tempMark(), mark + 1);
  EXPECT_EQ(strings(list::LineQueue), (Lines{"c"}));
  // A count larger than the queue takes what there is, and an empty queue gives an empty text.
  EXPECT_EQ(text(linesJoin(9, ", "_sr)), "c");
  EXPECT_EQ(listCount(list::LineQueue), 0);
  EXPECT_EQ(text(linesJoin(2, ":"_sr)), "");
}

}  // namespace
