// Field flow without windows: the edit order, validation, storing and the collected result as tables.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "support/test_support.h"
#include "ui/fieldcollect.h"
#include "ui/fieldflow.h"
#include "ui/formbuild.h"
#include "ui/formparse.h"
#include "ui/formtypes.h"

namespace {

// A parsed form with its ScreenWin and no window: values go straight into
// the record buffer.
class FormLogicTest : public RuntimeTest {
 protected:
  // Releases forms a failed test left open, before the runtime they live in goes down. The limit
  // of 8 keeps the loop finite should a release fail to remove anything.
  void TearDown() override {
    for (int i = 0; i < 8 && (ScreenWinCurrent() || ScreenDefCurrent()); ++i) FormRelease();
    RuntimeTest::TearDown();
  }
  // Parsing comes first, because the ScreenWin is made from the parsed definition; the null
  // argument stands for the absent window. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void open(const std::string& form) {
    ASSERT_CODE(AcceptWinSelect(sref(form), 0), 0) << form;
    ASSERT_CODE(ScreenWinCreate(nullptr), 0);
  }
  // The temp stack goes back to its earlier height, so a test can store many values and still
  // check exact marks.
  void store(uint16_t field, const std::string& value) {
    uint16_t mark = tempMark();
    ASSERT_CODE(FieldStore(storeflag::Input, field, sref(value)), 0) << field << " " << value;
    tempRelease(mark);
  }
  static std::string value(uint16_t field) { return text(FieldValue(*ScreenWinCurrent(), field)); }
  static int number(const char* name) { return EvalInteger(strFromText(name)); }
  static void run(const char* line) { ASSERT_CODE(EvalStatus(strFromText(line)), 0) << line; }
};

TEST_F(FormLogicTest, EditOrderOfFieldsAndGroups) {
  struct Case {
    const char* options;
    // Field numbers start at 1. A current of 0 stands before the first field, and a next of -1
    // means there is no field to go to.
    int current;
    int step;
    int next;
  } cases[] = {
      {"", 0, 1, 1},
      {"", 1, 1, 2},
      {"", 3, 1, 4},
      {"", 4, 1, -1},
      {"", 4, -1, 3},
      {"", 1, -1, -1},
      {"", 0, -1, -1},
      {" /NOEDIT$=_SCRF2$", 1, 1, 3},  // a read-only field is skipped
      {" /NOEDIT$=_SCRF2$", 3, -1, 1},
      {" /NOEDIT$=_SCRF2$", 2, 1, -1},  // a field outside the order has no next
      {" /HIDDEN$=_SCRF1$", 0, 1, 2},
      {" /EDIT$=_SCRF4$,_SCRF3$", 0, 1, 4},  // listed fields first, by their place in EDIT$
      {" /EDIT$=_SCRF4$,_SCRF3$", 4, 1, 3},
      {" /EDIT$=_SCRF4$,_SCRF3$", 3, 1, -1},  // fields 1 and 2 lost their places to 4 and 3
      {" /EDIT$=_SCRF4$,_SCRF3$", 1, 1, -1},
      {" /BOUNDS$=_SCRF2$,_SCRF3$", 1, 1, 2},  // outside the group: all fields
      {" /BOUNDS$=_SCRF2$,_SCRF3$", 2, 1, 3},
      {" /BOUNDS$=_SCRF2$,_SCRF3$", 3, 1, 2},  // wraps inside the group
      {" /BOUNDS$=_SCRF2$,_SCRF3$", 2, -1, 3},
      {" /BOUNDS$=_SCRF2$,_SCRF3$", 4, -1, 3},
  };
  for (const Case& c : cases) {
    open(std::string("'A:':'A5','B:':'A5','C:':'A5','D:':'A5'") + c.options);
    // Cleared in each round, so the bit checked below can only come from this one step.
    ASSERT_EQ(sysIntSet(sysvar::ScrStat, 0), 0);
    EXPECT_EQ(FieldNext(c.current, c.step), c.next) << c.options << " from " << c.current << " by " << c.step;
    // Bit 16 is expected only when a step leaves one end of the BOUNDS$ group and comes in at the
    // other: from 3 forward to 2, or from 2 back to 3. Rows with other options have the same
    // current and step, hence the search for the option name. Going from 4 back to 3 enters the
    // group without wrapping.
    bool wrapped = (c.current == 3 && c.step == 1) || (c.current == 2 && c.step == -1);
    EXPECT_EQ(sysBit(sysvar::ScrStat, 16), wrapped && std::string(c.options).find("BOUNDS") != std::string::npos)
        << c.options << " from " << c.current;
    FormRelease();
  }
}

TEST_F(FormLogicTest, ValidationGivesTheLeadingTextAsDetail) {
  // ALARM$ holds one item per field, split at commas. Field 1 has a message and a condition with
  // ";" between them, field 2 the constant 0, field 3 a broken expression and field 4 an empty
  // item.
  open("'A:':'A5','B:':'A5','C:':'A5','D:':'A5' /ALARM$=\"'Falta [1+1]';OK>0,0,FN$NOPE(,\"");
  run("OK=0");
  EXPECT_CODE(FieldValidate(1), rc::BadUserData);
  EXPECT_EQ(text(errorDetailText()), "Falta 2");  // evaluated and bracket-expanded
  run("OK=1");
  EXPECT_CODE(FieldValidate(1), 0);
  EXPECT_CODE(FieldValidate(2), rc::BadUserData);  // false without a message
  // The "Falta 2" of the earlier failure must not linger as the detail of a failure that has no
  // message.
  EXPECT_EQ(text(errorDetailText()), "");
  RunCode broken = FieldValidate(3);
  // A broken expression reports an error of its own; the test fixes only the range, not the exact
  // code.
  EXPECT_GE(broken, rc::FirstError);
  EXPECT_NE(text(errorDetailText()), "");
  EXPECT_CODE(FieldValidate(4), 0);  // no item
  EXPECT_EQ(tempMark(), 0);
}

TEST_F(FormLogicTest, StoreRunsPerformOnlyWhenTheValueChanges) {
  open("'A:':'A5','B:':'N5' /PERFORM$=\"RUNS=RUNS+1\"");
  run("RUNS=0");
  // RUNS counts how often the action ran: the first store changes the blank field, the second
  // brings the same text and must not count.
  store(1, "ab");
  EXPECT_EQ(value(1), "ab   ");
  EXPECT_EQ(number("RUNS"), 1);
  store(1, "ab");
  EXPECT_EQ(number("RUNS"), 1);
  // With Always the action runs even for an unchanged value, so the count goes from 1 to 2.
  ASSERT_CODE(FieldStore(storeflag::Input | storeflag::Always, 1, "ab"_sr), 0);
  EXPECT_EQ(number("RUNS"), 2);
  store(2, "12");
  // A number field is filled with blanks on the left, while the text field above was filled on the
  // right.
  EXPECT_EQ(value(2), "   12");
  EXPECT_EQ(number("RUNS"), 2);  // field 2 has no PERFORM$ item
  // The form has two fields, so field 3 does not exist.
  EXPECT_CODE(FieldStore(storeflag::Input, 3, "x"_sr), rc::BadInputData);
  // A value that is itself an error is not stored as text: the code it carries comes back.
  EXPECT_CODE(FieldStore(storeflag::Input, 1, strError(rc::OutOfMemory)), rc::OutOfMemory);
  EXPECT_EQ(tempMark(), 0);
}

TEST_F(FormLogicTest, PerformFailureIsTheStoreResult) {
  open("'A:':'A5' /PERFORM$=\"FN$NOPE(\"");
  // Called directly, because the store helper insists on a result of 0.
  RunCode code = FieldStore(storeflag::Input, 1, "x"_sr);
  EXPECT_GE(code, rc::FirstError);
  EXPECT_EQ(value(1), "x    ");  // the value is stored before the action runs
}

TEST_F(FormLogicTest, CollectedValuesAndCondition) {
  struct Case {
    const char* form;
    std::vector<std::string> typed;
    uint16_t key;
    uint16_t flags;
    // Values are trimmed on the right and always quoted: "pepe" in an A20 field comes back without
    // its 16 blanks, while the N5 value keeps its leading ones.
    const char* values;
    // Built from the fields whose target ends in an operator, joined with "&&". An empty value
    // adds no term, so with CLI$ blank only the NOM$ part remains.
    const char* condition;
    RunCode code;
  } cases[] = {
      {"'Nick:':'A20'", {"pepe"}, 0, 0, "'pepe'", "", 0},
      {"'Nick:':'A20'", {"o'neil"}, 0, 0, "\"o'neil\"", "", 0},
      {"'Nick:':'A20'", {"say \"hi\" o'k"}, 0, 0, "'say \"hi\" o'+\"'k\"", "", 0},  // both quotes kept
      {"'A:':'A5','B:':'A5'", {"x", ""}, 9, 0, "'x',''", "", 0},
      {"'A:':'A5'", {"x"}, 29, 0, "'x'", "", 0},    // Page Down confirms
      {"'A:':'A5'", {"x"}, 3, 0, "", "", 122},      // Escape does not
      {"'A:':'A5'", {"x"}, 13, 0, "", "", 122},     // nor a function key
      {"'A:':'A5'", {"x"}, 8, 0, "", "", 122},      // nor Shift+Tab
      {"'A:':'A5'", {"x"}, 32, 0, "'x'", "", 0},    // Ctrl+End ends the input
      {"'Cliente:':'A10':CLI$==,'Nombre:':'A10':NOM$<>", {"ACME", "x"}, 0, 0, "'ACME','x'",
       "CLI$=='ACME'&&NOM$<>'x'", 0},
      {"'Cliente:':'A10':CLI$==,'Nombre:':'A10':NOM$<>", {"", "x"}, 0, 0, "'','x'", "NOM$<>'x'", 0},
      {"'Numero:':'N5':N==", {"12"}, 0, 0, "'   12'", "N==12", 0},  // a number target is not quoted
      {"'Nick';'A20';NICK$==", {"pepe"}, 0, 0, "'pepe'", "NICK$=='pepe'", 0},  // ";" as part separator
  };
  for (const Case& c : cases) {
    open(c.form);
    for (size_t i = 0; i < c.typed.size(); ++i) store(static_cast<uint16_t>(i + 1), c.typed[i]);
    // Both items get a known text first, to tell "left alone" from "cleared": a cancelled form
    // keeps the old values in item 7 but empties the condition in item 1.
    ASSERT_EQ(listSet(list::Language, 7, "before"_sr), 0);
    ASSERT_EQ(listSet(list::Language, 1, "old condition"_sr), 0);
    uint16_t mark = tempMark();
    FormResult r = FormCollect(c.key, strFromText(c.form), c.flags);
    EXPECT_CODE(r.code, c.code) << c.form;
    EXPECT_EQ(text(r.values), c.values) << c.form;
    EXPECT_EQ(text(r.condition), c.condition) << c.form;
    // Key 32 ends the input like a plain confirmation and is reported as 0; the others are
    // reported as they came.
    EXPECT_EQ(r.lastKey, c.key == 32 ? 0 : c.key);
    EXPECT_EQ(tempMark(), mark + 2);  // values and condition, nothing else
    EXPECT_EQ(text(listGet(list::Language, 7)), c.code ? "before" : c.values) << c.form;
    EXPECT_EQ(text(listGet(list::Language, 1)), c.code ? "" : c.condition) << c.form;
    // FormCollect releases the form itself, on cancel as well, so no FormRelease follows here.
    EXPECT_EQ(ScreenWinCurrent(), nullptr);  // released
    tempRelease(mark);
  }
}

TEST_F(FormLogicTest, CollectedValuesReachTheirVariables) {
  // A variable can be named in the third part, as for TARGET$, or in the fifth, as for NAME$ and
  // COUNT#. COND$== carries an operator and so feeds the condition instead.
  const char* form = "'A:':'A8':::NAME$,'B:':'A8':TARGET$,'C:':'N5':::COUNT#,'D:':'A8':COND$==";
  struct Case {
    // Bit 1 suppresses the assignment and bit 2 trims the text assigned. With 0 the variable gets
    // the full field width, so "ab" arrives with six blanks.
    uint16_t flags;
    const char* name;
    const char* target;
  } cases[] = {
      {0, "ab      ", "cd      "},
      {2, "ab", "cd"},  // trimmed on the right
      {1, "", ""},      // no assignment at all
  };
  for (const Case& c : cases) {
    // Set again for each row, so values assigned by an earlier row cannot satisfy a later one.
    run("NAME$='';TARGET$='';COUNT#=0;COND$='untouched'");
    open(form);
    store(1, "ab");
    store(2, "cd");
    store(3, "42");
    store(4, "ef");
    uint16_t mark = tempMark();
    FormResult r = FormCollect(0, strFromText(form), c.flags);
    EXPECT_CODE(r.code, 0);
    // The flags act on the variables alone; the collected list is the same in all three rows.
    EXPECT_EQ(text(r.values), "'ab','cd','   42','ef'");
    EXPECT_EQ(text(r.condition), "COND$=='ef'");
    tempRelease(mark);
    EXPECT_EQ(text(EvalText("NAME$"_sr)), c.name);
    EXPECT_EQ(text(EvalText("TARGET$"_sr)), c.target);
    EXPECT_EQ(number("COUNT#"), c.flags & 1 ? 0 : 42);
    EXPECT_EQ(text(EvalText("COND$"_sr)), "untouched");  // a target with an operator is no variable
    tempRelease(0);
  }
}

// Single quotes are used unless the value contains one, then double quotes. A value with both is
// cut into pieces joined by "+", each in the quote it does not contain: a'b"c' becomes a'b in
// double quotes, "c in single ones and the last ' in double ones again.
TEST_F(FormLogicTest, QuotingOfValues) {
  struct Case {
    const char* value;
    const char* quoted;
  } cases[] = {{"", "''"}, {"abc", "'abc'"}, {"it's", "\"it's\""}, {"say \"x\"", "'say \"x\"'"},
               {"'\"", "\"'\"+'\"'"}, {"a'b\"c'", "\"a'b\"+'\"c'+\"'\""}};
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(FormQuoteValue(strFromText(c.value))), c.quoted) << c.value;
    tempRelease(mark);
  }
}

TEST_F(FormLogicTest, BatchInputAnswersFromTheInputStream) {
  FormResult r{};
  EXPECT_FALSE(FormBatchInput(r));  // _INHND 0: no stream
  char path[] = "/tmp/hs-batch-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Three kinds of line: one ended by CR and LF, an empty one, and a last one without a line end.
  static const char kLines[] = "'a','b'\r\n\nlast";
  // The size less one leaves out the terminating zero, which would otherwise become part of the
  // last line.
  ASSERT_EQ(write(fd, kLines, sizeof kLines - 1), static_cast<ssize_t>(sizeof kLines - 1));
  close(fd);
  RunCode stream = streamOpen(strFromText(path), streamFlag::ReadOnly);
  ASSERT_GT(stream, 2);
  // The opened stream's number goes into _INHND, which is where FormBatchInput looks for its
  // input.
  ASSERT_EQ(sysIntSet(sysvar::InHnd, static_cast<int16_t>(stream)), 0);
  uint16_t mark = tempMark();
  ASSERT_TRUE(FormBatchInput(r));
  EXPECT_EQ(r.lastKey, 0);
  // The carriage return is dropped along with the line feed, and the line is handed over as it
  // stands, without further quoting.
  EXPECT_EQ(text(r.values), "'a','b'");
  EXPECT_EQ(text(r.condition), "");
  EXPECT_CODE(r.code, 0);
  EXPECT_EQ(tempMark(), mark + 2);
  tempRelease(mark);
  EXPECT_FALSE(FormBatchInput(r));  // an empty line: the form is shown
  // An empty line gives no result and must leave nothing on the temp stack. It is used up all the
  // same, since the next call reads "last".
  EXPECT_EQ(tempMark(), mark);
  ASSERT_TRUE(FormBatchInput(r));
  EXPECT_EQ(text(r.values), "last");
  tempRelease(mark);
  EXPECT_FALSE(FormBatchInput(r));  // at the end
  streamClose(static_cast<uint16_t>(stream));
  unlink(path);
}

}  // namespace
