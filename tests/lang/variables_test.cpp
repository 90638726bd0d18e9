// Variables: kinds, system variables, conversions, constants, hooks and full name lists.
#include "lang/variables.h"

#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/hooks.h"
#include "support/test_support.h"

namespace {

// Starts each test with only the system variables, at their default values, so the variable
// numbers and counts the tests check are predictable.
class VariablesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_CODE(sysVarsCreate(), 0);
  }
};

// The value varGet pushes: its text for strings, its NumToText otherwise.
std::string read(const std::string& name) {
  uint16_t mark = tempMark();
  RunCode code = varGet(sref(name));
  std::string shown;
  if (code != 0) {
    // A failure is returned as text, such as "<code 147>", so one comparison covers both values
    // and errors.
    shown = "<code " + std::to_string(code) + ">";
  } else if (varKind(sref(name)) == varkind::String) {
    shown = text(tempTop());
  } else {
    // Whatever has no string kind is pushed as a stored number, and zero therefore reads as an
    // empty text.
    shown = text(NumToText(TopNum()));
  }
  tempRelease(mark);
  return shown;
}

// A successful varSet leaves the assigned value on the temporary stack. It is released here so
// that setting up variables does not shift the marks a test compares.
RunCode setText(const std::string& name, const std::string& value) {
  uint16_t mark = tempMark();
  RunCode code = varSet(sref(name), sref(value));
  tempRelease(mark);
  return code;
}

// The text is converted at the precision in force at the call, so "7" is passed as 700 at
// precision 2.
RunCode setNumber(const std::string& name, const std::string& value) {
  uint16_t mark = tempMark();
  RunCode code = varSetNumber(sref(name), TextToNum(sref(value)));
  tempRelease(mark);
  return code;
}

TEST_F(VariablesTest, SystemVariablesHaveTheirDefaultsAndNumbers) {
  const struct {
    const char* name;
    uint16_t number;
    int16_t value;
  } cases[] = {
      {"_AUXSTAT", sysvar::AuxStat, 0}, {"_DEVHIG", sysvar::DevHig, 24}, {"_DEVWID", sysvar::DevWid, 80},
      {"_LASTKEY", sysvar::LastKey, 4}, {"_UPSTAT", sysvar::UpStat, 1},  {"_SQLSTK", sysvar::SqlStk, 0},
      {"_LB", sysvar::Lb, 128},         {"_TRACE", sysvar::Trace, 1},    {"_PRECIS", sysvar::Precis, 2},
      {"_BYEAR", sysvar::BYear, 2000},  {"_BKYEAR", sysvar::BkYear, 80}, {"_INHND", sysvar::InHnd, 0},
      {"_USER03", sysvar::User03, 0}};
  for (const auto& c : cases) {
    VarRef v = varFind(strFromText(c.name));
    EXPECT_EQ(v.kind, varkind::Integer) << c.name;
    EXPECT_EQ(v.number, c.number) << c.name;
    EXPECT_EQ(sysInt(c.number), c.value) << c.name;
  }
  EXPECT_EQ(varFind("_ACUM$"_sr).number, sysvar::Acum);
  EXPECT_EQ(varFind("_LTEXT$"_sr).number, sysvar::LText);
  EXPECT_EQ(read("_LTEXT$"), "");
  EXPECT_EQ(read("_BYEAR"), "2000");
  // Nothing beyond the system variables exists yet.
  EXPECT_EQ(varFind("_USER04"_sr).number, kNoVar);
  // No integer variable exists beyond the system ones, which keeps their fixed numbers valid as
  // direct positions.
  EXPECT_EQ(arrayInfo(vararray::IntegerVars, kArrayCount), sysvar::IntegerCount);
}

// A second creation resets values and adds no second set of names: _USER03 is still found under
// its fixed number.
TEST_F(VariablesTest, CreatingAgainRestoresTheDefaults) {
  ASSERT_CODE(sysIntSet(sysvar::Precis, 4), 0);
  ASSERT_CODE(setText("_ACUM$", "x"), 0);
  ASSERT_CODE(sysVarsCreate(), 0);
  EXPECT_EQ(sysInt(sysvar::Precis), 2);
  EXPECT_EQ(read("_ACUM$"), "");
  EXPECT_EQ(varFind("_USER03"_sr).number, sysvar::User03);
}

// Certain characters decide wherever they stand in the name: "(" wins over "$", and "$" wins over
// "#". With none of them, or with "%", the name is an integer. "@" leaves it without a kind, even
// next to "$".
TEST_F(VariablesTest, KindComesFromTheName) {
  const struct {
    const char* name;
    uint16_t kind;
  } cases[] = {{"A", 2},   {"A%", 2},  {"A$", 3},    {"A#", 6}, {"A(1)", 16}, {"A@B", 0},
               {"A$#", 3}, {"A#$", 3}, {"A($)", 16}, {"@$", 0}, {".tab$", 3}};
  for (const auto& c : cases) EXPECT_EQ(varKind(strFromText(c.name)), c.kind) << c.name;
  EXPECT_EQ(varKind(strError(rc::OutOfMemory)), varkind::NoStore);
}

TEST_F(VariablesTest, NamesAreCaseSensitive) {
  ASSERT_CODE(setText("A$", "upper"), 0);
  ASSERT_CODE(setText("a$", "lower"), 0);
  EXPECT_NE(varFind("A$"_sr).number, varFind("a$"_sr).number);
  EXPECT_EQ(read("A$"), "upper");
  EXPECT_EQ(read("a$"), "lower");
  // Written in lower case this is an ordinary missing variable, which reads as zero.
  EXPECT_EQ(read("_precis"), "");  // not the system variable
}

// Rounding goes half away from zero, then the low 16 bits are kept: 40000 becomes 40000 - 65536 =
// -25536, and 65536 becomes 0, which reads as empty.
TEST_F(VariablesTest, IntegersAreRoundedAndKeptTo16Bits) {
  const struct {
    const char* assigned;
    int16_t stored;
    const char* read;
  } cases[] = {{"2.5", 3, "3"},  {"-2.5", -3, "-3"},       {"2.49", 2, "2"}, {"40000", -25536, "-25536"},
               {"65536", 0, ""}, {"32767", 32767, "32767"}};
  for (const auto& c : cases) {
    ASSERT_CODE(setNumber("X", c.assigned), 0);
    uint16_t n = varFind("X"_sr).number;
    ASSERT_NE(n, kNoVar);
    EXPECT_EQ(sysInt(n), c.stored) << c.assigned;
    EXPECT_EQ(read("X"), c.read) << c.assigned;
  }
}

TEST_F(VariablesTest, AssignmentLeavesTheValueAsTheOneResult) {
  uint16_t mark = tempMark();
  // 250 stands for 2.50, so X stores 3 while the stack keeps 250.
  ASSERT_CODE(varSetNumber("X"_sr, 250), 0);
  EXPECT_EQ(tempMark(), mark + 1);
  EXPECT_EQ(TopNum(), 250);  // the value assigned, not the rounded integer
  tempRelease(mark);

  // A value that lies in the string lists survives the store moving them.
  ASSERT_CODE(setText("S$", std::string(300, 's')), 0);
  // The value passed is a reference into the string lists, and adding T$ can move those lists
  // while it is still needed. The 300 characters must arrive complete both on the stack and in the
  // new variable.
  ASSERT_CODE(varSet("T$"_sr, strVarGet(varFind("S$"_sr).number)), 0);
  EXPECT_EQ(text(tempTop()), std::string(300, 's'));
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_EQ(read("T$"), std::string(300, 's'));
}

TEST_F(VariablesTest, MissingVariablesReadAsZeroOrEmpty) {
  EXPECT_EQ(read("NOPE"), "");
  EXPECT_EQ(read("NOPE#"), "");
  EXPECT_EQ(read("NOPE$"), "");
  uint16_t mark = tempMark();
  ASSERT_CODE(varGet("NOPE"_sr), 0);
  // Even a missing number is pushed in its full eight-byte form, not as an empty string.
  EXPECT_EQ(tempTop().len, 8);
  tempRelease(mark);
  EXPECT_EQ(varFind("NOPE"_sr).number, kNoVar);  // reading creates nothing
}

// These variables store the scaled 64-bit value as it is: 12345.67 is kept as 1234567 and shows as
// 1234.567 once the precision is 3.
TEST_F(VariablesTest, NumericVariablesKeepAllDigits) {
  ASSERT_CODE(setNumber("N#", "12345.67"), 0);
  EXPECT_EQ(read("N#"), "12345.67");
  EXPECT_EQ(sysNum(varFind("N#"_sr).number), 1234567);
  ASSERT_CODE(sysIntSet(sysvar::Precis, 3), 0);
  EXPECT_EQ(read("N#"), "1234.567");  // reinterpreted, not converted
}

// A constant is found only by its exact lower-case name with a single leading dot. Other spellings
// are plain variables that do not exist yet and read as empty.
TEST_F(VariablesTest, StringConstants) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{".lf$", "\r\n"}, {".lx$", "\n"}, {".tab$", "\t"}, {".pchr$", "\\"}, {".qtd$", "\""},
               {".qts$", "'"},   {".null$", ""}, {".mo$", "["},   {".mc$", "]"},    {".pch$", "\\"},
               {".TAB$", ""},    {"..tab$", ""}, {"tab$", ""}};
  for (const auto& c : cases) EXPECT_EQ(read(c.name), c.value) << c.name;

  // An assignment makes an ordinary variable, which the constant hides.
  ASSERT_CODE(setText(".tab$", "x"), 0);
  EXPECT_NE(varFind(".tab$"_sr).number, kNoVar);
  EXPECT_EQ(read(".tab$"), "\t");
  // In capitals the name is no constant, so the assigned value can be read back.
  ASSERT_CODE(setText(".TAB$", "y"), 0);
  EXPECT_EQ(read(".TAB$"), "y");
}

TEST_F(VariablesTest, DollarIsTestedBeforeHash) {
  ASSERT_CODE(setText("A$#", "text"), 0);
  EXPECT_EQ(varFind("A$#"_sr).kind, varkind::String);
  EXPECT_EQ(read("A$#"), "text");
  // The name is stored whole, and no numeric variable is made from part of it.
  EXPECT_EQ(varFind("A#"_sr).number, kNoVar);
}

TEST_F(VariablesTest, KindsWithoutAStoreAreRefused) {
  // Length of the integer name list before the refused assignments. It has to be the same
  // afterwards, as a refused name must not be left behind without a value.
  uint16_t integers = listGet(list::VarNames, 0).len;
  EXPECT_CODE(setText("A(1)", "x"), rc::SyntaxError);
  EXPECT_CODE(setText("A@B", "x"), rc::SyntaxError);
  EXPECT_EQ(read("A(1)"), "<code 147>");
  EXPECT_EQ(listGet(list::VarNames, 0).len, integers);
  EXPECT_EQ(listGet(list::VarNames, 3).len, 0);
  EXPECT_EQ(errorLast().area, area::VarNmAssign);
  // An error passed as the value is handed back under its own code instead of being stored as
  // text.
  EXPECT_CODE(varSet("A$"_sr, strError(rc::OutOfMemory)), rc::OutOfMemory);
}

// Converts a text to the given kind and pushes it. For integers (2), "yes" counts as 1, 40000
// wraps to -25536, and a fraction is cut: "2.5" gives 2, where assigning 2.5 to an integer
// variable stores 3. The numeric kind (6) keeps the decimals.
TEST_F(VariablesTest, PushTyped) {
  uint16_t mark = tempMark();
  const struct {
    uint16_t kind;
    const char* text;
    NumValue expected;
  } numbers[] = {{2, "12", 1200}, {2, "yes", 100}, {2, "no", 0}, {2, "40000", -2553600},
                 {2, "2.5", 200}, {6, "1.5", 150}, {6, "", 0}};
  for (const auto& c : numbers) {
    ASSERT_CODE(varPushTyped(c.kind, strFromText(c.text)), 0);
    EXPECT_EQ(TopNum(), c.expected) << c.kind << " " << c.text;
  }
  ASSERT_CODE(varPushTyped(3, "abc"_sr), 0);
  EXPECT_EQ(text(tempTop()), "abc");
  EXPECT_CODE(varPushTyped(16, "1"_sr), rc::SyntaxError);
  EXPECT_CODE(varPushTyped(2, strError(rc::OutOfMemory)), rc::OutOfMemory);
  tempRelease(mark);
}

TEST_F(VariablesTest, BitsOfSystemVariables) {
  EXPECT_FALSE(sysBit(sysvar::AuxStat, 128));
  EXPECT_TRUE(sysBitSet(sysvar::AuxStat, 128, true));
  // One matching bit is enough: 1 is not set here, but 128 is.
  EXPECT_TRUE(sysBit(sysvar::AuxStat, 128 | 1));
  EXPECT_FALSE(sysBit(sysvar::AuxStat, 1));
  // The result tells whether the variable still has a bit set after the change, not whether this
  // bit was changed. That is why clearing 128 below still gives true, and clearing the last bit
  // gives false.
  EXPECT_TRUE(sysBitSet(sysvar::AuxStat, 0x8000, true));
  // With the top bit set the stored value is negative, hence the cast of the expected pattern to
  // int16_t.
  EXPECT_EQ(sysInt(sysvar::AuxStat), static_cast<int16_t>(0x8080));
  EXPECT_TRUE(sysBitSet(sysvar::AuxStat, 128, false));  // bit 0x8000 remains
  EXPECT_FALSE(sysBitSet(sysvar::AuxStat, 0x8000, false));
  EXPECT_EQ(sysInt(sysvar::AuxStat), 0);
}

TEST_F(VariablesTest, StringVariablesByNumber) {
  uint16_t count = listCount(list::StrValues);
  EXPECT_EQ(count, 3);
  // A number equal to the count appends a new string. Anything further would leave a gap and is
  // refused with StrOutBound, and reading there gives an empty text.
  EXPECT_CODE(strVarSet(count, "appended"_sr), 0);
  EXPECT_EQ(text(strVarGet(count)), "appended");
  EXPECT_CODE(strVarSet(count + 2, "gap"_sr), rc::StrOutBound);
  EXPECT_EQ(text(strVarGet(count + 2)), "");
  EXPECT_CODE(strVarSet(sysvar::LText, "x"_sr), 0);
  EXPECT_EQ(read("_LTEXT$"), "x");
}

// Names are kept in one comma-separated list, where a comma or a quote inside a name would shift
// every name after it and so its variable number.
TEST_F(VariablesTest, NamesThatWouldBreakTheListAreRefused) {
  StrRef before = listGet(list::VarNames, 0);
  // A copy is taken because the reference points into the list that the following calls try to
  // change.
  std::string names(before.ptr, before.len);
  for (const char* bad : {"A,B", "A'B", "Q\"", ""}) EXPECT_CODE(setText(bad, "1"), rc::VarNameError) << bad;
  StrRef after = listGet(list::VarNames, 0);
  EXPECT_EQ(std::string(after.ptr, after.len), names);
  // varAdd reports a kind it has no store for by returning kNoVar, and records no name.
  EXPECT_EQ(varAdd("X"_sr, varkind::NoStore), kNoVar);
  EXPECT_EQ(varAdd("X"_sr, 7), kNoVar);
}

TEST_F(VariablesTest, FullNameListGives157) {
  // Long names fill the integer names' comma list (one string of at most
  // 65535 bytes) after a few dozen variables.
  RunCode code = 0;
  int created = 0;
  // The bound of 100 only ends the loop if the limit never comes. At about 2003 bytes a name,
  // 65535 bytes are used up after some 32 variables, less what the system names take.
  for (int i = 0; i < 100 && code == 0; ++i) {
    std::string name = "V" + std::to_string(i) + std::string(2000, 'x');
    code = setNumber(name, "1");
    if (code == 0) ++created;
  }
  EXPECT_CODE(code, rc::VarNameError);
  EXPECT_GT(created, 20);
  EXPECT_EQ(errorLast().code, rc::VarNameError);
  EXPECT_EQ(errorLast().area, area::VarNmAssign);
  // The variables made before stay intact, and assigning them still works.
  std::string first = "V0" + std::string(2000, 'x');
  // Assigning an existing variable adds no name, so it still succeeds with the list full.
  ASSERT_CODE(setNumber(first, "7"), 0);
  EXPECT_EQ(read(first), "7");
  EXPECT_EQ(sysInt(sysvar::Precis), 2);
}

// Serves "_MYVAR" (read 42, assignments swallowed) and fails "_BAD".
NumValue hookAssigned = 0;
// Counts every call, including those answered with kHookNotMine, so a test can tell that the hook
// was asked.
int hookCalls = 0;
RunCode testHook(const HookCall& call) {
  ++hookCalls;
  if (strEquals(call.name, "_MYVAR"_sr)) {
    // Mode 1 is a read, and the hook has to push the value itself. For an assignment it only takes
    // the value from the call and pushes nothing.
    if (call.mode == 1) return tempPush("42"_sr);
    hookAssigned = numFromValue(call.value);
    return 0;
  }
  if (strEquals(call.name, "_BAD"_sr)) return rc::BadStringType;
  // Tells the caller to go on with the ordinary variable store.
  return kHookNotMine;
}

TEST_F(VariablesTest, HookServesUnderscoreNames) {
  // The counter is global and would otherwise keep calls from elsewhere.
  hookCalls = 0;
  ASSERT_CODE(hookSet(hook::SystemVariables, testHook), 0);
  EXPECT_EQ(read("_MYVAR"), "42");
  EXPECT_EQ(read("_PRECIS"), "2");  // 163: the store answers
  EXPECT_EQ(read("_BAD"), "<code 150>");
  EXPECT_EQ(read("MYVAR"), "");  // no "_": the hook is not asked
  int asked = hookCalls;

  uint16_t mark = tempMark();
  ASSERT_CODE(varSetNumber("_MYVAR"_sr, 1234), 0);
  // The assigned value is left as the single result even when the hook took the assignment, just
  // as for a stored variable.
  EXPECT_EQ(TopNum(), 1234);
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_EQ(hookAssigned, 1234);
  // A name the hook serves gets no entry in the store.
  EXPECT_EQ(varFind("_MYVAR"_sr).number, kNoVar);
  EXPECT_CODE(setNumber("_BAD", "1"), rc::BadStringType);
  EXPECT_EQ(tempMark(), mark);
  EXPECT_GT(hookCalls, asked);

  // Creation sets the defaults itself, whatever the hook would do.
  ASSERT_CODE(sysIntSet(sysvar::Precis, 0), 0);
  // This hook claims every name and does nothing. If creation went through it, the precision would
  // stay at the 0 set just before.
  hookSet(hook::SystemVariables, [](const HookCall&) -> RunCode { return 0; });
  ASSERT_CODE(sysVarsCreate(), 0);
  EXPECT_EQ(sysInt(sysvar::Precis), 2);
}

}  // namespace
