// Form text syntax: semicolons, the options split, items, parts, "/ROW" and "/COL", position prefixes.
#include "ui/formtext.h"

#include <gtest/gtest.h>

#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Feeds literal form texts to the parsing functions and compares the returned pieces as plain
// strings, with no window or platform involved. Most tests walk a table in which a row holds an
// input and what must come out, and print the input when a check fails. The functions take a
// string and hand back new text or small structs, so the tests share no state beyond the runtime's
// temporary stack. Loops whose calls may use that stack mark it before a case and release it after
// the comparison.
class FormTextTest : public RuntimeTest {};

// The whole text is judged at once, options included: the fourth case has three ";" and no ":", so
// the one in "/X=1;2" changes as well. In the third case the ":" inside the quoted label is enough
// to keep both ";".
TEST_F(FormTextTest, SemicolonRule) {
  struct Case {
    const char* form;
    const char* expected;
  } cases[] = {
      {"'Nick';'A20';N", "'Nick':'A20':N"},  // two ";" and no ":" become parts
      {"'Nick';'A20'", "'Nick';'A20'"},      // one ";" stays
      {"'A:';'A2';x", "'A:';'A2';x"},        // any ":" keeps every ";"
      {"'a';'A1','b';'N2' /X=1;2", "'a':'A1','b':'N2' /X=1:2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(FormApplySemicolons(strFromText(c.form))), c.expected) << c.form;
    tempRelease(mark);
  }
}

// The blank and the slash that split the text belong to neither half. A later " /X=2" stays in the
// options, "S/N" has no blank before its slash, and an unclosed quote runs to the end and hides
// the slash.
TEST_F(FormTextTest, SplitAtTheFirstBlankSlashOutsideQuotes) {
  struct Case {
    const char* form;
    const char* fields;
    const char* options;
  } cases[] = {
      {"'Nick:':'A20'", "'Nick:':'A20'", ""},
      {"'a':'A1' /NOEDIT$=_SCRF1$ /X=2", "'a':'A1'", "NOEDIT$=_SCRF1$ /X=2"},
      {"'Recordar (S/N):':'L1'", "'Recordar (S/N):':'L1'", ""},
      {"'x /y':'A1' /Z=1", "'x /y':'A1'", "Z=1"},
      {"'unclosed /Z=1", "'unclosed /Z=1", ""},
  };
  for (const Case& c : cases) {
    FormTextParts parts = FormSplit(strFromText(c.form));
    EXPECT_EQ(text(parts.fields), c.fields) << c.form;
    EXPECT_EQ(text(parts.options), c.options) << c.form;
  }
}

// Empty items take no number, so item 2 is the one after ",,". The blank in front of 'd' is kept,
// and a number past the last item gives empty text.
TEST_F(FormTextTest, FieldsAreTheNonEmptyItems) {
  StrRef list = "'a':'A1',,'b,c':'A2', 'd':'N3'"_sr;
  EXPECT_EQ(FormFieldCount(list), 3);
  EXPECT_EQ(text(FormFieldItem(list, 1)), "'a':'A1'");
  EXPECT_EQ(text(FormFieldItem(list, 2)), "'b,c':'A2'");
  EXPECT_EQ(text(FormFieldItem(list, 3)), " 'd':'N3'");
  EXPECT_EQ(text(FormFieldItem(list, 4)), "");
  EXPECT_EQ(FormFieldCount(""_sr), 0);
  EXPECT_EQ(FormFieldCount(",,,"_sr), 0);
}

TEST_F(FormTextTest, PartsSplitAtColonsOutsideQuotes) {
  StrRef item = "'Nick:':'A20':NICK==:'ana':V$"_sr;
  EXPECT_EQ(FormPartCount(item), 5);
  const char* parts[] = {"'Nick:'", "'A20'", "NICK==", "'ana'", "V$"};
  for (uint16_t p = 1; p <= 5; ++p) EXPECT_EQ(text(FormPart(item, p)), parts[p - 1]);
  EXPECT_EQ(text(FormPart(item, 6)), "");
  EXPECT_EQ(FormPartCount("a:b:c:d:e:f"_sr), 6);
  EXPECT_EQ(FormPartCount("'a:b"_sr), 1);  // an unclosed quote keeps the rest
}

TEST_F(FormTextTest, RowAndColumnMarksAreRemoved) {
  struct Case {
    const char* item;
    const char* stripped;
    uint16_t row, column;
  } cases[] = {
      {"'a'/ROW3:'A5'", "'a':'A5'", 3, 0},    {"'a':'A5'/COL12/ROW2", "'a':'A5'", 2, 12},
      {"'/ROW9':'A5'", "'/ROW9':'A5'", 0, 0},  // inside quotes it is text
      {"'a':'A5'/ROW", "'a':'A5'", 0, 0},      // no digits: removed, sets nothing
      {"'a':'A5'/ROWS", "'a':'A5'S", 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    // Zeroed for every case, so an expected 0 cannot come from an earlier item's marks.
    RowColMarks marks{};
    EXPECT_EQ(text(FormStripRowCol(strFromText(c.item), &marks)), c.stripped) << c.item;
    EXPECT_EQ(marks.row, c.row) << c.item;
    EXPECT_EQ(marks.column, c.column) << c.item;
    tempRelease(mark);
  }
}

// The row 4 and column 10 passed in are the position that signed values add to: "{+1,+5}" gives 5
// and 15, "{-1,-3}" gives 3 and 7. A zero or empty value keeps them and leaves columnGiven false.
// In "{1,2}a}b" the prefix ends at the first "}", but the visible text starts after the last one.
TEST_F(FormTextTest, PositionPrefixes) {
  struct Case {
    const char* label;
    bool present;
    int32_t row, column;
    bool columnGiven;
    const char* after;
    const char* visible;
  } cases[] = {
      {"Nick:", false, 4, 10, false, "Nick:", "Nick:"},
      {"{2,30}Name:", true, 2, 30, true, "Name:", "Name:"},
      {"{,}Name:", true, 4, 10, false, "Name:", "Name:"},
      {"{0,0}X", true, 4, 10, false, "X", "X"},
      {"{+1,+5}X", true, 5, 15, true, "X", "X"},
      {"{-1,-3}X", true, 3, 7, true, "X", "X"},
      {"{ 7 , 2 }X", true, 7, 2, true, "X", "X"},
      {"{1,2}a}b", true, 1, 2, true, "a}b", "b"},
      {"{1,2", false, 4, 10, false, "{1,2", "{1,2"},
  };
  for (const Case& c : cases) {
    LabelPrefix prefix = FormLabelPrefix(strFromText(c.label), 4, 10);
    EXPECT_EQ(prefix.present, c.present) << c.label;
    EXPECT_EQ(prefix.row, c.row) << c.label;
    EXPECT_EQ(prefix.column, c.column) << c.label;
    EXPECT_EQ(prefix.columnGiven, c.columnGiven) << c.label;
    EXPECT_EQ(text(prefix.afterPrefix), c.after) << c.label;
    EXPECT_EQ(text(prefix.visible), c.visible) << c.label;
  }
}

}  // namespace
