// Form parsing as tables: layout in cells, names, edit order, options, failures; no windows.
#include "ui/formparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "support/test_support.h"
#include "ui/formtypes.h"
#include "ui/geometry.h"

namespace {

// A runtime with FormGeometry as a form build leaves it before parsing: the
// usable size 80 by 25 and the standard margins.
class FormParseTest : public RuntimeTest {
 protected:
  // The geometry is cleared before it is set, so no value of an earlier form survives. The
  // expected widths and columns below rest on these numbers: with 80 columns and a left margin of
  // 2, a field at column 2 has 80 - 2 - 2 = 76 left.
  void SetUp() override {
    RuntimeTest::SetUp();
    formCurrentSet(kNoForm, kNoForm);
    FormGeometryClear();
    FormGeometrySet(geom::Cols, 80);
    FormGeometrySet(geom::Rows, 25);
    FormGeometrySet(geom::Left, 2);
    FormGeometrySet(geom::Top, 1);
    FormGeometrySet(geom::Right, 2);
    FormGeometrySet(geom::Bottom, 2);
  }
  // Several tests leave one or more forms current, so forms are released until none is left, and
  // this happens before the base class takes the runtime down.
  void TearDown() override {
    while (ScreenDefCurrent()) FormRelease();
    formCurrentSet(kNoForm, kNoForm);
    RuntimeTest::TearDown();
  }

  // Returns the current definition itself, not a copy, so the reference must not be used after
  // FormRelease. If parsing fails, the caller gets an empty definition with no fields, and its
  // checks fail without following a null pointer.
  const ScreenDef& parse(const std::string& form, uint16_t flags = 0) {
    RunCode code = AcceptWinSelect(sref(form), flags);
    EXPECT_CODE(code, 0) << form;
    static const ScreenDef none{};
    return ScreenDefCurrent() ? *ScreenDefCurrent() : none;
  }
  // Field numbers count from 1 and the array from 0; f has to lie between 1 and fieldCount.
  std::string item(const ScreenDef& def, uint16_t f, FieldItem which) {
    return text(FieldText(def, def.fields[f - 1], which));
  }
};

TEST_F(FormParseTest, NicknameForm) {
  const ScreenDef& def = parse("'Nick:':'A20'", formflag::System);
  ASSERT_EQ(def.fieldCount, 1);
  const FieldDef& f = def.fields[0];
  EXPECT_EQ(f.row, 1);
  EXPECT_EQ(f.column, 6);  // after the label "Nick:" in columns 1 to 5
  EXPECT_EQ(f.type, 'A');
  EXPECT_EQ(f.storedLength, 20);
  EXPECT_EQ(f.inputLength, 20);
  EXPECT_EQ(f.width, 20);
  EXPECT_EQ(f.editPosition, 1);
  EXPECT_EQ(f.flags, fieldflag::Format | fieldflag::Editable);
  EXPECT_EQ(item(def, 1, FieldItem::Label), "Nick:");
  EXPECT_EQ(item(def, 1, FieldItem::Name), "_SCRF1$");
  // The form gives no FD$, so the generated names are stored as that option. The stored text keeps
  // the quotes, whereas FormOption gives the value without them, as LoginForm shows.
  EXPECT_EQ(text(def.options), "FD$=\"_SCRF1$\"");
  EXPECT_EQ(text(def.formName), "Nick:");
  EXPECT_EQ(def.recordLength, 20);
  EXPECT_EQ(FormCols(), 25);  // sized from the fields, at least 25 columns
  EXPECT_EQ(FormRows(), 1);
  EXPECT_EQ(listCount(list::ParamBlocks), 0);  // the options were popped again
  EXPECT_EQ(text(listGet(list::Language, 6)), "Nick:");
}

TEST_F(FormParseTest, LoginForm) {
  // The literal is split after \xf1 because the following "a" is a hex digit and would otherwise
  // be read as part of the escape.
  const ScreenDef& def = parse(
      "'Servidor:':'A30'::'srv','Base:':'A30'::'db','Usuario:':'A30'::'u','Contrase\xf1"
      "a:':'P30'::'p','Recordar (S/N):':'L1' /NOEDIT$=_SCRF1$",
      formflag::System);
  ASSERT_EQ(def.fieldCount, 5);
  for (uint16_t f = 1; f <= 5; ++f) {
    EXPECT_EQ(def.fields[f - 1].column, 16) << f;  // one more than "Recordar (S/N):"
    EXPECT_EQ(def.fields[f - 1].row, f);
  }
  // Eight characters are shared among the labels: 8 / 5 gives one letter from each of the five.
  EXPECT_EQ(text(def.formName), "SBUCR");
  EXPECT_EQ(text(FormOption(def, formopt::Fd)), "_SCRF1$,_SCRF2$,_SCRF3$,_SCRF4$,_SCRF5#");
  EXPECT_EQ(def.fields[0].editPosition, kEditNone);  // NOEDIT$ names it
  EXPECT_EQ(def.fields[0].flags & fieldflag::Editable, 0);
  EXPECT_EQ(def.fields[3].type, 'P');
  // Taking field 1 out of editing does not close up the positions: field 5 keeps position 5.
  EXPECT_EQ(def.fields[4].editPosition, 5);
  // Offsets count from 0, so four fields of 30 put the fifth at 120, and its single character
  // brings the record to 121.
  EXPECT_EQ(def.fields[4].offset, 120);
  EXPECT_EQ(def.recordLength, 121);
}

TEST_F(FormParseTest, SemicolonsReadAsColons) {
  const ScreenDef& colons = parse("'Nick':'A20':NICK,'Age':'N3':AGE");
  // The fields are copied because the reference from parse ends with the release on the next line.
  FieldDef a[2] = {colons.fields[0], colons.fields[1]};
  FormRelease();
  const ScreenDef& semis = parse("'Nick';'A20';NICK,'Age';'N3';AGE");
  ASSERT_EQ(semis.fieldCount, 2);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(semis.fields[f].row, a[f].row);
    EXPECT_EQ(semis.fields[f].column, a[f].column);
    EXPECT_EQ(semis.fields[f].type, a[f].type);
    EXPECT_EQ(semis.fields[f].width, a[f].width);
  }
}

TEST_F(FormParseTest, BadFormsFailWithTheirCode) {
  std::string many;
  // Each item is valid by itself, so only their number can make this form fail.
  for (int f = 1; f <= 81; ++f) many += "'f':'A1',";
  varSet("_V3$"_sr, "N5"_sr);
  struct Case {
    std::string form;
    RunCode code;
  } cases[] = {
      {"'a':'A5':T:'x':V:6", rc::BadInputData},  // six parts
      {"'a'", rc::BadInputData},                 // one part: a file field, not resolvable here
      {":'A5'", rc::BadInputData},               // neither label nor target
      {"'a':''", rc::BadInputData},              // no type
      {"'a':'A5','b", rc::BadInputData},         // unclosed quote: one part
      {many, rc::BadInputData},                  // 81 fields
      {"'a':'V7'", formcode::VariableMissing},   // no _V7$
      {"'a':'R20'", rc::InternalError},          // no rich-text hook
      {"'a'+1:'A5'", rc::TypeMismatch},          // the label's expression fails
      {"'ok':'A2','a':'A5':T:'x':V:6", rc::BadInputData},
  };
  for (const Case& c : cases) {
    // Clears the error of the previous case, so that each form starts from the same state.
    errorRecord(0, 0);
    // A failed parse has to undo its own work: no current form, no parameter blocks and the temp
    // stack back at this mark. The last case matters most here, since its first field is good and
    // the failure comes after work has been done.
    uint16_t mark = tempMark();
    EXPECT_CODE(AcceptWinSelect(sref(c.form), 0), c.code) << c.form;
    EXPECT_EQ(ScreenDefCurrent(), nullptr) << c.form;
    EXPECT_EQ(listCount(list::ParamBlocks), 0) << c.form;
    EXPECT_EQ(tempMark(), mark) << c.form;
  }
  // V3 takes its type from _V3$, set to N5 above, which gives type N with an input length of 5.
  EXPECT_CODE(AcceptWinSelect("'a':'V3'"_sr, 0), 0);  // the variable names the type
  EXPECT_EQ(FormField(1)->type, 'N');
  EXPECT_EQ(FormField(1)->inputLength, 5);
}

TEST_F(FormParseTest, OddTextsGiveACodeNeverACrash) {
  // 65535 is the largest length 16 bits can hold, and that many commas separate 65536 items, one
  // more than a 16-bit count can hold.
  std::string huge(65535, ',');
  // Each length fits in 16 bits, but their sum, 131070, does not.
  std::string wide = "'a':'A65535','b':'A65535'";
  // The length is given because a string built from a plain pointer would end at the embedded NUL.
  // 11 takes in the ten characters and the literal's closing NUL.
  std::string zero("'a\0b':'A5'", 11);
  const std::string cases[] = {
      "",
      ",",
      ":",
      "::::",
      "'",
      "\"",
      "{",
      "'{1,':'A5'",
      "'{99999,-99999}x':'A5'",
      "'a'/ROW99999/COL99999:'A5'",
      "'a':'A99999'",
      "'a':'N-5'",
      "'a':'V'",
      "'a':'V1'",
      "'a':'1'",
      " /",
      " /FD$",
      " /FD$='x,y,z'",
      "'a':'A1' /BOUNDS$=x",
      "'a':'A1' /MAX_IDS_ATTR%=99999",
      "'a':'S3' /MENU$=\"'",
      huge,
      wide,
      zero,
      "'a':'A5' / / /",
  };
  for (const std::string& form : cases) {
    uint16_t mark = tempMark();
    // Which code comes back is left open; it must be 0 or an error. The flag makes forms that do
    // parse go through sizing from their fields as well.
    RunCode code = AcceptWinSelect(sref(form), formflag::SizeFromFields);
    EXPECT_TRUE(code == 0 || isError(code)) << form.substr(0, 40) << " gave " << code;
    EXPECT_EQ(tempMark(), mark) << form.substr(0, 40);
    EXPECT_EQ(listCount(list::ParamBlocks), 0) << form.substr(0, 40);
    // Only a successful parse leaves a form to release; after a failure there must be none
    // already, so the next check holds on both paths.
    if (code == 0) FormRelease();
    EXPECT_EQ(ScreenDefCurrent(), nullptr);
  }
}

// The detail has to hold the item that failed, here the second one, and in its original spelling.
TEST_F(FormParseTest, ItemTextGoesToTheErrorDetail) {
  errorRecord(0, 0);
  EXPECT_CODE(AcceptWinSelect("'a':'A1','b':'A5':T:'x':V:6"_sr, 0), rc::BadInputData);
  EXPECT_NE(text(errorDetailText()).find("'b':'A5':T:'x':V:6"), std::string::npos);
}

TEST_F(FormParseTest, RichTextWithItsHook) {
  // A hook that merely returns 0 is enough for type R to be accepted; with none set, the same type
  // ends in InternalError, as the table of bad forms shows.
  hookSet(hook::RichText, [](const HookCall&) -> RunCode { return 0; });
  const ScreenDef& def = parse("'Web site':'R40'");
  EXPECT_EQ(def.fields[0].width, 8);  // a rich-text box is as wide as its label
  EXPECT_EQ(def.fields[0].editPosition, kEditNone);
}

// What remains to the right decides the width once the declared length no longer fits. At column
// 70 that is 80 - 2 - 70 = 8, so A10 is cut to 8; at column 79 it would be -1, and the width
// becomes 0 instead of wrapping round.
TEST_F(FormParseTest, WidthsStayInsideTheScreen) {
  std::string longLabel = "'" + std::string(300, 'x') + "':'A10'";
  struct Case {
    std::string form;
    uint16_t column, width;
  } cases[] = {
      {"'a':'A200'", 2, 76},  // cols - left - spacing - column
      {"'a':'Z10'", 2, 10},   // an unknown type is an edit box like any other
      {longLabel, 301, 0},    // the field starts beyond the screen: no width
      {"'a'/COL79:'A10'", 79, 0}, {"'a'/COL70:'A10'", 70, 8},
  };
  for (const Case& c : cases) {
    const ScreenDef& def = parse(c.form);
    ASSERT_EQ(def.fieldCount, 1) << c.form;
    EXPECT_EQ(def.fields[0].column, c.column) << c.form;
    EXPECT_EQ(def.fields[0].width, c.width) << c.form;
    FormRelease();
  }
}

TEST_F(FormParseTest, PositionsFromPrefixesMarksAndItems) {
  // Five items give four fields: the empty fourth makes no field but still uses up a number. That
  // is why {+1,} on the fifth item leads to row 5 + 1 = 6. A label column of 0 means the label has
  // no position of its own.
  const ScreenDef& def = parse("'Name:':'A5','{6,20}Code:':'N4','x'/ROW9/COL40:'A3',,'{+1,}Last:':'A2'");
  ASSERT_EQ(def.fieldCount, 4);
  struct Expected {
    uint16_t row, column, labelRow, labelColumn;
  } expected[] = {
      {1, 6, 1, 0},    // label ends before the field
      {6, 25, 6, 20},  // the label at its prefix, the field after the label text
      {9, 40, 9, 0},
      {6, 6, 6, 0},  // item 5 (the empty item counts), one row further
  };
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(def.fields[f].row, expected[f].row) << f + 1;
    EXPECT_EQ(def.fields[f].column, expected[f].column) << f + 1;
    EXPECT_EQ(def.fields[f].labelRow, expected[f].labelRow) << f + 1;
    EXPECT_EQ(def.fields[f].labelColumn, expected[f].labelColumn) << f + 1;
  }
  EXPECT_EQ(item(def, 2, FieldItem::Label), "Code:");
}

// Each field starts one blank column after the end of the one before: 1 + 5 + 1 = 7, then 7 + 3 +
// 1 = 11. The labels take no columns here.
TEST_F(FormParseTest, FlowingLayoutMakesOneGroup) {
  const ScreenDef& def = parse("'a':'A5','b':'A3','c':'A2'", formflag::Flowing);
  EXPECT_EQ(def.fields[0].column, 1);
  EXPECT_EQ(def.fields[1].column, 7);
  EXPECT_EQ(def.fields[2].column, 11);
  EXPECT_EQ(def.groupFirst, 1);
  EXPECT_EQ(def.groupLast, 3);
}

TEST_F(FormParseTest, EditOrderHiddenNoEditAndGroup) {
  // NOEDIT$=[X$] names a variable, so X$ must hold the field name before the form is parsed.
  varSet("X$"_sr, "_SCRF3$"_sr);
  const ScreenDef& def = parse(
      "'a':'A1','b':'A1','c':'A1','d':'N1','e':'O1' /HIDDEN$=_SCRF2$ EDIT$='_SCRF4#,_SCRF1$' "
      "BOUNDS$='_SCRF4#,_SCRF1$' NOEDIT$=[X$] BEGINFLD%=3 KEYMAP%=1");
  // EDIT$ sets the order by its own sequence, so field 4 comes first and field 1 second. Field 2
  // is hidden, field 3 is excluded through X$, and field 5, which EDIT$ does not list, gets no
  // position.
  const uint16_t positions[] = {2, kEditHidden, kEditNone, 1, kEditNone};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(def.fields[f].editPosition, positions[f]) << f + 1;
  // BOUNDS$ names field 4 before field 1, yet the group runs from the lower number to the higher.
  EXPECT_EQ(def.groupFirst, 1);
  EXPECT_EQ(def.groupLast, 4);
  EXPECT_EQ(def.beginField, 2);
  EXPECT_EQ(def.keyMap, 1);
  // The lookup gives a field number counted from 1, which leaves 0 free to mean that no field has
  // the name.
  EXPECT_EQ(FormFieldByName(def, "_SCRF4#"_sr), 4);
  EXPECT_EQ(FormFieldByName(def, "nope"_sr), 0);
}

TEST_F(FormParseTest, BeginFieldKeepsItsFieldEditable) {
  // NOEDIT$ names both fields, but the begin field is exempt; otherwise this form would have no
  // field to start in.
  const ScreenDef& def = parse("'a':'A1','b':'A1' /NOEDIT$='_SCRF1$,_SCRF2$' BEGINFLD%=2");
  EXPECT_EQ(def.fields[0].editPosition, 1);  // BEGINFLD% - 1 is field 1
  EXPECT_EQ(def.fields[1].editPosition, kEditNone);
}

TEST_F(FormParseTest, PerFieldOptionItems) {
  // Items go to fields by their place in the list, so an empty item skips a field without shifting
  // the later ones. Inner quotes protect a comma: 'x,y' in MENU$ is one item for field 1.
  const ScreenDef& def = parse(
      "'a':'A1','b':'S5','c':'A9' /ALARM$='A>0,,C>1' MENU$=\"'x,y','z'\" FLDBUTTONS$=',,PATH' "
      "PERFORM$=',P=1' UPDFIELDS$=',_SCRF1$' CLEAR$='0,1' FD$='A1,B1'");
  EXPECT_EQ(item(def, 1, FieldItem::Alarm), "A>0");
  EXPECT_EQ(item(def, 2, FieldItem::Alarm), "");
  EXPECT_EQ(item(def, 3, FieldItem::Alarm), "C>1");
  EXPECT_EQ(item(def, 1, FieldItem::Menu), "x,y");
  EXPECT_EQ(item(def, 2, FieldItem::Menu), "z");
  EXPECT_EQ(item(def, 3, FieldItem::Buttons), "PATH");
  EXPECT_EQ(item(def, 1, FieldItem::Name), "A1");
  EXPECT_EQ(item(def, 2, FieldItem::Name), "B1");
  EXPECT_EQ(item(def, 3, FieldItem::Name), "_SCRF3$");  // beyond the given names
  // The comparison is exact, so it also shows that MENU$ adds no flag to field 1. Field 2, of type
  // S, lacks the Format flag that the A fields have.
  EXPECT_EQ(def.fields[0].flags, fieldflag::Format | fieldflag::Editable | fieldflag::Alarm);
  EXPECT_EQ(def.fields[1].flags, fieldflag::Editable | fieldflag::Perform | fieldflag::UpdFields);
  EXPECT_EQ(def.fields[2].flags, fieldflag::Format | fieldflag::Editable | fieldflag::Alarm);
  // Fields of length 1 and 5 come first, hence 1 + 5 = 6.
  EXPECT_EQ(def.fields[2].offset, 6);
}

TEST_F(FormParseTest, ScreenSizeOverridesTheFieldSize) {
  // The values are read as columns, rows, left, top and right. The fourth is empty, so the top
  // margin set in SetUp remains.
  parse("'a':'A5' /SCREENSIZE$='40,10,3,,4'", formflag::SizeFromFields);
  EXPECT_EQ(FormCols(), 40);
  EXPECT_EQ(FormRows(), 10);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Left), 3);
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Top), 1);  // empty: kept
  EXPECT_EQ(GeomValue(geom::FormGeometry, geom::Right), 4);
}

// Language entry 6 holds the form name and entry 7 the last values. Parsing a form of the same
// name leaves entry 7 alone; a new name replaces entry 6 and empties entry 7.
TEST_F(FormParseTest, AnotherFormForgetsTheLastValues) {
  parse("'Nick:':'A20'");
  FormRelease();
  listSet(list::Language, 7, "'ana'"_sr);
  parse("'Nick:':'A20'");
  FormRelease();
  EXPECT_EQ(text(listGet(list::Language, 7)), "'ana'");
  parse("'Name:':'A20'");
  EXPECT_EQ(text(listGet(list::Language, 7)), "");
  EXPECT_EQ(text(listGet(list::Language, 6)), "Name:");
}

TEST_F(FormParseTest, FormNames) {
  struct Case {
    std::vector<std::string> labels;
    const char* name;
  } cases[] = {
      {{"Nick:"}, "Nick:"},
      {{"Server", "Base"}, "ServBase"},
      {{"ab", "cd", "ef"}, "abcdef"},
      {{"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9"}, "abcdefgh"},
      {{}, ""},
  };
  // Each label gives up to 8 / count characters: four each for two labels, two each for three.
  // With nine labels the division gives 0, yet each still gives one until eight are reached, so
  // "i9" drops out.
  for (const Case& c : cases) {
    StrRef labels[16];
    for (size_t i = 0; i < c.labels.size(); ++i) labels[i] = sref(c.labels[i]);
    // The name is compared before the temp stack goes back to the mark; the release keeps the
    // cases from piling up temporary space.
    uint16_t mark = tempMark();
    EXPECT_EQ(text(FormNameOf(labels, static_cast<uint16_t>(c.labels.size()))), c.name);
    tempRelease(mark);
  }
}

TEST_F(FormParseTest, NumbersOfTheKindFourTable) {
  parse("'a':'A1'");
  uint16_t first = ScreenDefCurrentNumber();
  // The first form is not released, so both definitions exist at once and must have different
  // numbers.
  parse("'b':'A1'");
  uint16_t second = ScreenDefCurrentNumber();
  EXPECT_EQ(second, first + 1);
  ScreenDefFree(second);
  ScreenDefFree(first);
  // Both numbers are free by now, so neither may stay current. The next parse then gets the first
  // number again instead of first + 2.
  formCurrentSet(kNoForm, kNoForm);
  parse("'c':'A1'");
  EXPECT_EQ(ScreenDefCurrentNumber(), first);
}

}  // namespace
