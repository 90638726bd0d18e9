// Record actions and file functions: installation, action words, field references and the file functions.
#include "data/recordactions.h"

#include <cstdio>
#include <fstream>
#include <tuple>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "data/records.h"
#include "data/writes.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

constexpr const char* kTables =
    "CREATE TABLE invoices (code varchar(6), \"TOTAL\" integer, \"NAME\" varchar(20), \"PRICE\" numeric(8,2));"
    "CREATE UNIQUE INDEX invoices_code ON invoices (code);"
    "INSERT INTO invoices VALUES ('A1',10,'first',1.5),('B2',20,'second',2),('C3',30,'third',3),"
    "('D4',40,'fourth',4);"
    "CREATE TABLE \"Customers\" (id varchar(4), name varchar(10));"
    "CREATE UNIQUE INDEX customers_id ON \"Customers\" (id);"
    "INSERT INTO \"Customers\" VALUES ('A1','one');"
    "CREATE TABLE pairs (a varchar(3), b varchar(4), v integer);"
    "CREATE INDEX pairs_ab ON pairs (a, b);"
    "INSERT INTO pairs VALUES ('x','yy',1);"
    "CREATE TABLE \"my table\" (x integer);";

class RecordActionsTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    builtinsInstall();
    exec(kTables);
    // The catalog's own hook only records its lines: the variables below
    // come from the installation.
    ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
    ASSERT_CODE(recordActionsInstall(), 0);
    invoices = fileNumber("invoices"_sr);
    customers = fileNumber("Customers"_sr);
    pairs = fileNumber("pairs"_sr);
    ASSERT_TRUE(invoices && customers && pairs);
    for (uint16_t f : {invoices, customers, pairs}) ASSERT_CODE(openFile(f, openMode::Read | openMode::Write), 0);
    selectFile(invoices);
  }
  // The value of an expression: a number as its text ("0" for zero), a text
  // in quotes, a code as "#code".
  static std::string eval(const std::string& expression) {
    uint16_t mark = tempMark();
    RunCode type = Evaluate(sref(expression));
    std::string shown;
    if (type == 0) {
      shown = text(NumToText(TopNum()));
      if (shown.empty()) shown = "0";
    } else if (type == 1) {
      shown = "'" + text(tempTop()) + "'";
    } else {
      shown = "#" + std::to_string(type);
    }
    tempRelease(mark);
    return shown;
  }
  static std::string trimmed(StrRef s) {
    std::string t = text(s);
    size_t end = t.find_last_not_of(' ');
    return end == std::string::npos ? "" : t.substr(t.find_first_not_of(' '), end - t.find_first_not_of(' ') + 1);
  }
  std::string field(uint16_t file, const char* name, uint8_t which = recordHalf::Current) {
    return trimmed(fieldText(file, fieldNumber(file, strFromText(name)), which));
  }
  std::string in(uint16_t file) { return std::to_string(file); }
  uint16_t invoices = 0, customers = 0, pairs = 0;
};

TEST_F(RecordActionsTest, InstallationFillsTheHooksAndNamesTheFilesOnce) {
  for (uint16_t slot = hook::SqlChild; slot <= hook::TokenClass; ++slot) EXPECT_NE(hookGet(slot), nullptr) << slot;
  const char* names[] = {"COUNT", "IER", "FILEFIND", "FILELOCATE", "FILEREL", "FILESEL", "KEY$"};
  for (uint16_t i = 0; i < 7; ++i) {
    EXPECT_EQ(FindFunction(strFromText(names[i])), 31 + i) << names[i];
    EXPECT_EQ(functionSpec(31 + i), i == 4 ? 4 : -1) << names[i];
  }
  // A second installation changes nothing.
  EXPECT_CODE(recordActionsInstall(), 0);
  EXPECT_EQ(FindFunction("KEY$"_sr), 37);
  EXPECT_EQ(FindFunction("PEEK"_sr), 0);
  // Every file with a plain name is a variable of its lower-case name.
  EXPECT_EQ(eval("customers"), in(customers));
  EXPECT_EQ(eval("invoices"), in(invoices));
  EXPECT_EQ(eval("Customers"), "0");
  EXPECT_EQ(errorLast().code, 0);  // "my table" ran nothing
  EXPECT_EQ(hookLines.size(), 3u);  // "my table" got no line either

  // Without the hooks "SQLCHILD" is a removed feature; an installation in
  // a context that still has the functions puts the hooks back.
  hookClearAll();
  EXPECT_EQ(eval("SQLCHILD(1)"), "#148");
  errorRecord(0, 0);
  uint16_t mark = tempMark();
  EXPECT_CODE(recordActionsInstall(), 0);
  EXPECT_EQ(tempMark(), mark);
  EXPECT_EQ(eval("SQLCHILD(1)"), "0");
  EXPECT_EQ(eval("COUNT(invoices)"), "4");
}

TEST_F(RecordActionsTest, ActionWordsMapToTheirFlags) {
  const std::tuple<const char*, uint16_t, uint16_t> cases[] = {
      {"NEW", 1, 0x0F01},      {"top", 2, 0x0F24},  {"PRV", 3, 0x0F16},   {"RLD", 4, 0x0000},
      {"nxt", 5, 0x0F12},      {"NEXT", 5, 0x0F12}, {"Previous", 3, 0x0F16}, {"bottom", 6, 0x0F20},
      {"FND", 7, 0x0040},      {"SVE", 8, 0x0F00},  {"INS", 9, 0x0D00},   {"DEL", 10, 0x0642},
      {"LST", 11, 0x0042},     {"NLS", 12, 0x00FF}, {"BLS", 13, 0x0046},  {"ESC", 21, 0x00FF},
      {"xyz", 0, 0x00FF},      {"", 0, 0x00FF},     {"NEXT=NXT", 0, 0x00FF}, {"NXTNXTNXTNXTNXTNXT", 0, 0x00FF},
  };
  for (const auto& [word, number, flags] : cases) {
    EXPECT_EQ(actionNumber(strFromText(word)), number) << word;
    EXPECT_EQ(actionFlags(strFromText(word)), flags) << word;
  }
  EXPECT_EQ(actionFlags(strError(rc::OutOfMemory)), 0x00FF);
}

TEST_F(RecordActionsTest, FieldReferencesAreReadAndAssignedFromExpressions) {
  ASSERT_EQ(eval("FILELOCATE('TOP';invoices)"), "0");
  EXPECT_EQ(eval("TOTAL.invoices"), "10");
  EXPECT_EQ(eval("TOTAL.invoices + 1"), "11");
  EXPECT_EQ(eval("PRICE.invoices * 2"), "3");
  EXPECT_EQ(eval("NAME.invoices"), "'first               '");
  EXPECT_EQ(eval("NAME{invoices} + '!'"), "'first               !'");
  EXPECT_EQ(eval("TOTAL." + in(invoices)), "10");
  EXPECT_EQ(eval("{invoices}"), in(invoices));
  // A name whose last part names no file stays a variable.
  EXPECT_EQ(eval("PRICE.X = 5; PRICE.X + 1"), "6");

  EXPECT_EQ(eval("TOTAL.invoices = 77"), "77");
  EXPECT_EQ(eval("NAME.invoices = 'renamed'"), "'renamed'");
  EXPECT_EQ(field(invoices, "TOTAL"), "77");
  EXPECT_EQ(field(invoices, "TOTAL", recordHalf::Saved), "10");
  EXPECT_EQ(field(invoices, "NAME"), "renamed");
  EXPECT_EQ(eval("FN$FLDS(TOTAL.invoices;2)"), "'" + std::string(30, ' ') + "10'");
  EXPECT_EQ(eval("FN$FLDS(NAME.invoices)"), "'renamed             '");

  errorRecord(0, 0);
  EXPECT_EQ(eval("NOPE.invoices"), "#147");
  EXPECT_NE(text(errorDetailText()).find("Field:NOPE.invoices"), std::string::npos);
  EXPECT_EQ(eval("NOPE.invoices = 1"), "#147");
  EXPECT_EQ(eval("{99}"), "#161");
  EXPECT_EQ(eval("NAME{invoices"), "#147");
  EXPECT_EQ(eval("{invoices} = 3"), "#147");
}

TEST_F(RecordActionsTest, FileLocateMovesByActionWord) {
  const std::pair<const char*, const char*> moves[] = {
      {"TOP", "A1"}, {"NEXT", "B2"}, {"nxt", "C3"}, {"PREVIOUS", "B2"}, {"BOT", "D4"}, {"PRV", "C3"},
  };
  for (const auto& [word, code] : moves) {
    EXPECT_EQ(eval(std::string("FILELOCATE('") + word + "';invoices)"), "0") << word;
    EXPECT_EQ(field(invoices, "code"), code) << word;
  }
  // An unknown word reads with flags 0x00FF: a new, blank record.
  EXPECT_EQ(eval("FILELOCATE('xyz')"), "3");
  EXPECT_EQ(field(invoices, "code"), "");
  EXPECT_EQ(trimmed(recordText(invoices, recordHalf::Both)), "");
  // "DEL" deletes the current record and reads the one after it.
  EXPECT_EQ(eval("FILELOCATE('TOP')"), "0");
  EXPECT_EQ(eval("FILELOCATE('DEL')"), "0");
  EXPECT_EQ(scalar("SELECT string_agg(code, ',' ORDER BY code) FROM invoices"), "B2,C3,D4");
  EXPECT_EQ(field(invoices, "code"), "B2");
  EXPECT_EQ(eval("FILELOCATE()"), "#147");
  // Without a current file nothing moves.
  sysIntSet(sysvar::CurFil, 0);
  EXPECT_EQ(eval("FILELOCATE('TOP')"), "0");
  EXPECT_EQ(field(invoices, "code"), "B2");
}

TEST_F(RecordActionsTest, FileFindFindsCreatesAndSearchesByExpression) {
  EXPECT_EQ(eval("FILEFIND('B2';invoices)"), "0");
  EXPECT_EQ(field(invoices, "NAME"), "second");
  EXPECT_EQ(eval("FILEFIND('ZZ';invoices)"), "2");
  // Option 4 inserts a record holding the missing key and finds it.
  EXPECT_EQ(eval("FILEFIND('E5';invoices;1;4)"), "0");
  EXPECT_EQ(scalar("SELECT code || '|' || coalesce(\"NAME\", 'null') FROM invoices WHERE code = 'E5'"), "E5|null");
  EXPECT_EQ(field(invoices, "code"), "E5");
  EXPECT_EQ(eval("FILEFIND('';invoices;1;4)"), "2");
  EXPECT_EQ(scalar("SELECT count(*) FROM invoices"), "5");
  // Option 8: the record after the first one in key order that satisfies
  // the expression; the first record itself is never the answer.
  EXPECT_EQ(eval("FILEFIND('TOTAL.invoices > 0';invoices;0;8)"), "0");
  EXPECT_EQ(field(invoices, "code"), "B2");
  EXPECT_EQ(eval("FILEFIND('TOTAL.invoices == 10';invoices;0;8)"), "2");
  EXPECT_EQ(eval("FILEFIND(\"NAME.invoices == 'fo*'\";invoices;0;8)"), "0");
  EXPECT_EQ(field(invoices, "code"), "D4");
  EXPECT_EQ(eval("FILEFIND('TOTAL.invoices * 2 > 1';invoices;0;8)"), "#147");
  // Bad keys and files.
  EXPECT_EQ(eval("FILEFIND('A1';invoices;3)"), "#168");
  sysIntSet(sysvar::CurFil, 0);
  EXPECT_EQ(eval("FILEFIND('A1';99)"), "#168");
  EXPECT_EQ(eval("FILEFIND()"), "#147");
}

TEST_F(RecordActionsTest, CountAndRecordCountsUseTheServer) {
  EXPECT_EQ(eval("COUNT(invoices)"), "4");
  EXPECT_EQ(eval("COUNT(invoices;'TOTAL.invoices > 15')"), "3");
  EXPECT_EQ(eval("COUNT(invoices;'';'B2';'C3')"), "2");
  EXPECT_EQ(eval("COUNT(invoices;\"NAME.invoices == 'F*'\")"), "2");
  EXPECT_EQ(eval("COUNT(invoices;'X > 1 && TOTAL.invoices <= 20')"), "2");
  EXPECT_EQ(eval("COUNT(pairs;'';'';'';1)"), "1");
  EXPECT_EQ(eval("COUNT(pairs;'';'';'';7)"), "#168");
  EXPECT_EQ(eval("COUNT()"), "#147");
  EXPECT_EQ(eval("COUNT(invoices;'TOTAL.invoices * 2 > 1')"), "#147");
  // FN#FLEN counts the rows of a file it names, else measures a disk file.
  EXPECT_EQ(eval("FN#FLEN('invoices')"), "4");
  EXPECT_EQ(eval("FN#FLEN('Customers')"), "1");
  std::string path = "/tmp/" + database + ".txt";
  std::ofstream(path) << "12345";
  EXPECT_EQ(eval("FN#FLEN('" + path + "')"), "5");
  std::remove(path.c_str());
}

TEST_F(RecordActionsTest, IerKeepsAndReplacesTheLastStatus) {
  EXPECT_EQ(eval("FILEFIND('ZZ';invoices)"), "2");
  EXPECT_EQ(eval("IER(invoices)"), "2");
  EXPECT_EQ(eval("IER()"), "2");
  EXPECT_EQ(eval("IER(invoices;0)"), "0");
  EXPECT_EQ(eval("IER(invoices)"), "0");
  EXPECT_EQ(eval("IER(invoices;1;2)"), "#147");
  sysIntSet(sysvar::CurFil, 0);
  EXPECT_EQ(eval("IER()"), "#168");
}

TEST_F(RecordActionsTest, KeyValuesComeFromEitherRecord) {
  selectFile(pairs);
  ASSERT_EQ(eval("FILELOCATE('TOP')"), "0");
  EXPECT_EQ(eval("KEY$()"), "'x  yy  '");
  EXPECT_EQ(eval("KEY$(pairs;1;1;1)"), "'x  '");
  EXPECT_EQ(eval("a.pairs = 'z'"), "'z'");
  EXPECT_EQ(eval("KEY$(pairs)"), "'z  yy  '");
  EXPECT_EQ(eval("KEY$(pairs;1;2)"), "'x  yy  '");
  EXPECT_EQ(eval("KEY$(pairs;5)"), "#168");
  EXPECT_EQ(eval("KEY$(pairs;1;1;2;5)"), "#147");
  // No current key: no value.
  setCurrentKey(pairs, 0);
  EXPECT_EQ(eval("KEY$(pairs)"), "''");
  sysIntSet(sysvar::CurFil, 0);
  EXPECT_EQ(eval("KEY$()"), "''");
}

TEST_F(RecordActionsTest, FileSelOpensStreamsAndFiles) {
  std::string path = "/tmp/" + database + "-stream.txt";
  std::string opened = eval("FILESEL('" + path + "';2)");
  ASSERT_GE(std::stoi(opened), 3) << opened;
  EXPECT_EQ(eval("FILESEL(" + opened + ")"), "0");
  EXPECT_EQ(eval("FILESEL(" + opened + ")"), "#151");
  EXPECT_EQ(eval("FILESEL('/nonexistent-folder/x';8)"), "#164");
  std::remove(path.c_str());
  EXPECT_EQ(eval("FILESEL('pairs')"), "0");
  EXPECT_EQ(eval("FILESEL('nosuchfile')"), "#166");
  EXPECT_EQ(eval("FILESEL()"), "#147");
}

TEST_F(RecordActionsTest, FileRelHandsTheUnevaluatedLineToTheRelationalUpdate) {
  // Relation 1 from invoices to Customers: key 1, the key value the code.
  std::string relation = in(customers) + "R1K1:'FN$TRIM(code.invoices)'";
  ASSERT_CODE(listSet(4, invoices - 1, sref(relation)), 0);
  ASSERT_EQ(eval("FILELOCATE('TOP';invoices)"), "0");
  ASSERT_EQ(eval("HITS=0"), "0");
  // The line after the fourth argument runs once, on the record found.
  EXPECT_EQ(eval("FILEREL(invoices;customers;1;0;HITS=HITS+1;HITS=HITS+10)"), "0");
  EXPECT_EQ(eval("HITS"), "11");
  EXPECT_EQ(field(customers, "name"), "one");
  EXPECT_EQ(eval("_RELRES"), "0");
  // With option 4 a missing target is inserted after the line filled it.
  ASSERT_EQ(eval("FILELOCATE('NXT';invoices)"), "0");
  EXPECT_EQ(eval("FILEREL(invoices;customers;1;4;name.Customers='new')"), "2");
  EXPECT_EQ(eval("_RELRES"), "4");
  EXPECT_EQ(scalar("SELECT name FROM \"Customers\" WHERE id = 'B2'"), "new");
  EXPECT_EQ(eval("FILEREL(invoices;customers)"), "#147");
  EXPECT_EQ(eval("FILEREL(invoices;customers;9;0)"), "#163");
}

TEST_F(RecordActionsTest, FieldValuesKeepQuotesBackslashesAndLatin1Letters) {
  const std::string value = "O'Br\\\"\xf1" "a";
  uint16_t mark = tempMark();
  ASSERT_CODE(varSet("V$"_sr, sref(value)), 0);
  tempRelease(mark);
  ASSERT_EQ(eval("FILEFIND('Q1';invoices;1;4)"), "0");
  EXPECT_EQ(eval("NAME.invoices = V$"), "'" + value + "'");
  ASSERT_CODE(updateRecord(invoices, writeOpt::Reposition), 0);
  EXPECT_EQ(scalar("SELECT \"NAME\" FROM invoices WHERE code = 'Q1'"), "O'Br\\\"\xc3\xb1" "a");
  ASSERT_EQ(eval("FILELOCATE('TOP')"), "0");
  ASSERT_EQ(eval("FILEFIND('Q1')"), "0");
  EXPECT_EQ(field(invoices, "NAME"), value);
  EXPECT_EQ(eval("COUNT(invoices;'NAME.invoices == V$')"), "1");
  EXPECT_EQ(eval("FILEFIND('NAME.invoices == V$';invoices;0;8)"), "0");
  EXPECT_EQ(field(invoices, "code"), "Q1");
}

// ---- "SQLCHILD" and the call frames

std::vector<int32_t> slotCalls;
RunCode fakeSlots(const HookCall& call) {
  slotCalls.push_back(call.number);
  return call.number == 0 ? 3 : 0;
}
RunCode noSlot(const HookCall& call) {
  slotCalls.push_back(call.number);
  return call.number == 0 ? 0xFFFF : 0;
}

TEST_F(RecordActionsTest, SqlChildHandsItsSlotBackOnEveryPath) {
  EXPECT_EQ(eval("SQLCHILD(1)"), "0");
  hookSet(hook::SqlChild, fakeSlots);
  auto set = [] {
    sysIntSet(sysvar::CurRow, 5);
    sysIntSet(sysvar::Ier, 7);
    sysIntSet(sysvar::SqlStk, 0);
    slotCalls.clear();
  };
  set();
  EXPECT_EQ(eval("SQLCHILD(_CURROW)"), "0");
  EXPECT_EQ(slotCalls, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(sysInt(sysvar::SqlStk), 2);  // the slot number minus one
  // An argument fails: the routine never runs, yet the slot goes back and
  // every variable is as it was.
  set();
  EXPECT_EQ(eval("SQLCHILD('A'+1)"), "#128");
  EXPECT_EQ(slotCalls, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(sysInt(sysvar::CurRow), 5);
  EXPECT_EQ(sysInt(sysvar::Ier), 7);
  EXPECT_EQ(sysInt(sysvar::SqlStk), 0);
  // No slot to be had: 168, and _SQLSTK keeps its slot.
  hookSet(hook::SqlChild, noSlot);
  set();
  EXPECT_EQ(eval("SQLCHILD(1)"), "#168");
  EXPECT_EQ(slotCalls, (std::vector<int32_t>{0}));
  EXPECT_EQ(sysInt(sysvar::SqlStk), 0);
  EXPECT_EQ(sysInt(sysvar::CurRow), 5);
  EXPECT_EQ(sysInt(sysvar::Ier), 7);
}

// Whether the frame is believed before and after procedures wrote list 30.
RunCode peekFrame(const FunctionCall&) {
  ScanState frame{};
  int result = callFrame(&frame) && frame.function == FindFunction("PEEK"_sr) ? 1 : 0;
  std::string forged(sizeof(ScanState), 'x');
  // A forged item on top of the frame...
  EvalStatus(sref("_$(30;0;'" + forged + "')"));
  if (callFrame(&frame)) result += 2;
  // ... and one in the frame's place.
  EvalStatus("_$(30;-2)"_sr);
  EvalStatus(sref("_$(30;0;'" + forged + "')"));
  if (callFrame(&frame)) result += 4;
  return PushNum(IntToNum(result));
}

TEST_F(RecordActionsTest, CallFramesAreBelievedOnlyAsTheDispatcherLeftThem) {
  ASSERT_CODE(RegisterFunction("PEEK"_sr, peekFrame, argSpec::All), 0);
  uint16_t before = listCount(kCallFrameList);
  EXPECT_EQ(eval("PEEK()"), "1");
  EXPECT_EQ(listCount(kCallFrameList), before);
  ScanState frame{};
  EXPECT_FALSE(callFrame(&frame));
}

}  // namespace
