// Numbered files: the dictionary, field references, keys, record buffers and the opening statement.
#include "data/numfiles.h"

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/fileopen.h"
#include "data/records.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Exercises the numbered-file dictionary from declaration to opening. Fields are added to the file
// declared last, so each test builds its files in order before it registers keys, opens anything
// or touches a record. Opening gives a file its record buffer, which holds a current and a saved
// half; field writes change the current half, and change detection compares it with the saved one.
// The last test covers the opening statement, whose configurations go on a list that RESTORE pops.
class NumFilesTest : public RuntimeTest {
 protected:
  // CUSTOMERS: code N4, name A10, year N4, town A6 (record of 24).
  void customers() {
    ASSERT_CODE(declareFile(0, "CUSTOMERS"_sr, ""_sr), 0);
    ASSERT_CODE(addField("code"_sr, 4, 'N'), 0);
    ASSERT_CODE(addField("NAME"_sr, 10, 'A'), 0);
    ASSERT_CODE(addField("year"_sr, 4, 'N'), 0);
    ASSERT_CODE(addField("town"_sr, 6, 'A'), 0);
  }
};

// Copies the text out, so the result outlives the tempRelease that follows in the caller.
std::string pushed(StrRef s) {
  std::string value = text(s);
  return value;
}

TEST_F(NumFilesTest, ThirtyFilesAtMostAndFieldsNeedAFile) {
  // No file has been declared yet, so there is nothing for the field to belong to.
  EXPECT_CODE(addField("x"_sr, 1, 'A'), rc::FileOutBound);
  for (int i = 1; i <= 30; ++i) {
    std::string name = "t" + std::to_string(i);
    ASSERT_CODE(declareFile(0, sref(name), ""_sr), 0);
  }
  EXPECT_CODE(declareFile(0, "t31"_sr, ""_sr), rc::FileOutBound);
  EXPECT_EQ(numFileCount(), 30);
  EXPECT_EQ(fileNumber("T30"_sr), 30);  // stored and looked up in lower case
  EXPECT_EQ(fileNumber("t31"_sr), 0);
  // A name made of digits is taken as the file number itself, though no file is called "12".
  EXPECT_EQ(fileNumber("12"_sr), 12);
}

// The dictionary's blocks belong to the context: its release forgets them.
TEST_F(NumFilesTest, ReleasingTheContextForgetsTheFiles) {
  customers();
  ASSERT_EQ(numFileCount(), 1);
  contextRelease();
  // The context must be prepared again, and its system variables created, before files can be
  // declared anew.
  ASSERT_CODE(contextPrepare(), 0);
  ASSERT_CODE(sysVarsCreate(), 0);
  EXPECT_EQ(numFileCount(), 0);
  EXPECT_EQ(fileNumber("customers"_sr), 0);
  customers();
  EXPECT_EQ(fileNumber("customers"_sr), 1);
}

TEST_F(NumFilesTest, NamesKeepTheirCaseWithAuxstatBit8) {
  // The bit is set before the declaration, so the name is stored as written and lookups become
  // case-sensitive.
  sysBitSet(sysvar::AuxStat, 8, true);
  ASSERT_CODE(declareFile(0, "Clients"_sr, ""_sr), 0);
  EXPECT_EQ(text(fileName(1)), "Clients");
  EXPECT_EQ(fileNumber("Clients"_sr), 1);
  EXPECT_EQ(fileNumber("clients"_sr), 0);
}

TEST_F(NumFilesTest, FieldReferences) {
  customers();
  ASSERT_CODE(declareFile(0, "other"_sr, ""_sr), 0);
  ASSERT_CODE(addField("NAME"_sr, 3, 'A'), 0);
  struct Case {
    StrRef reference;
    RunCode code;
    uint8_t file = 0;
    uint16_t field = 0;
  } cases[] = {
      {"NAME.1"_sr, 0, 1, 2},          {"NAME{1}"_sr, 0, 1, 2},         {"3.CUSTOMERS"_sr, 0, 1, 3},
      {"NAME.other"_sr, 0, 2, 1},      {"town{customers}"_sr, 0, 1, 4}, {"NAME{1"_sr, rc::SyntaxError},
      {"NAME"_sr, rc::SyntaxError},    {"nope.1"_sr, rc::SyntaxError},  {"5.1"_sr, rc::SyntaxError},
      {"NAME.0"_sr, rc::FileOutBound}, {"NAME.9"_sr, rc::FileOutBound}, {"NAME.missing"_sr, rc::FileOutBound},
  };
  // A reference is a field name or number, then a file name or number after a dot or in braces.
  // With two files declared, "NAME.9" fails on the file, while "5.1" fails on the field because
  // CUSTOMERS has only four.
  for (const Case& c : cases) {
    FieldInfo info;
    EXPECT_CODE(parseFieldRef(c.reference, info), c.code) << text(c.reference);
    if (c.code) continue;
    EXPECT_EQ(info.file, c.file) << text(c.reference);
    EXPECT_EQ(info.number, c.field) << text(c.reference);
  }
  FieldInfo info;
  // The result is ignored here; the call is repeated for the detail text it leaves behind.
  parseFieldRef("NAME{1"_sr, info);
  EXPECT_EQ(text(errorDetailText()), "Field:NAME{1");
  parseFieldRef("year.1"_sr, info);
  // Offsets count from zero: code takes 4 bytes and NAME 10, so year starts at 14.
  EXPECT_EQ(info.offset, 14);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.type, 'N');
}

TEST_F(NumFilesTest, KeysMapBackToTheirFieldsAndUnkeyedFilesGetDefaultKeys) {
  customers();
  ASSERT_CODE(declareFile(0, "lines"_sr, ""_sr), 0);
  ASSERT_CODE(addField("doc"_sr, 5, 'A'), 0);
  ASSERT_CODE(addField("N_LINE"_sr, 3, 'N'), 0);
  ASSERT_CODE(addField("text"_sr, 20, 'A'), 0);
  ASSERT_CODE(declareFile(0, "third"_sr, ""_sr), 0);
  ASSERT_CODE(addField("id"_sr, 6, 'N'), 0);
  // A key over (code, year), with NAME between them in the record.
  KeySegment segments[] = {{0, 4}, {14, 4}};
  ASSERT_CODE(registerKey(3, 1, segments), 0);  // files 1 and 2 get default keys first
  ASSERT_CODE(registerKey(3, 2, segments), 0);
  EXPECT_CODE(registerKey(1, 2, segments), rc::BadInputData);  // keys go file by file
  uint16_t fields[kMaxSegments];
  ASSERT_EQ(keyCount(1), 1);
  ASSERT_EQ(keyFields(1, 1, fields), 1);
  EXPECT_EQ(fields[0], 1);
  EXPECT_EQ(keyWidth(1, 1, 0), 4);  // no N_LINE: up to the end of field 1
  // doc takes 5 bytes and N_LINE 3, so the default key covers the first 8.
  EXPECT_EQ(keyWidth(2, 1, 0), 8);  // up to the end of N_LINE
  ASSERT_EQ(keyCount(3), 2);
  EXPECT_CODE(checkKey(3, 3), rc::DataOutBound);
  // Declared after the last key registration, this file has had no default key made for it, so
  // even key 1 is out of range.
  ASSERT_CODE(declareFile(0, "fourth"_sr, ""_sr), 0);
  EXPECT_CODE(checkKey(4, 1), rc::DataOutBound);
}

TEST_F(NumFilesTest, KeyFieldsSkipTheFieldsBetweenSegments) {
  customers();
  KeySegment segments[] = {{0, 4}, {14, 4}};
  ASSERT_CODE(registerKey(1, 2, segments), 0);
  uint16_t fields[kMaxSegments];
  ASSERT_EQ(keyFields(1, 1, fields), 2);
  EXPECT_EQ(fields[0], 1);
  EXPECT_EQ(fields[1], 3);
  // Keys count from 1 but segments from 0: this is the second segment, year.
  EXPECT_EQ(keyWidth(1, 1, 1), 4);
  ASSERT_CODE(openFile(1, openMode::Read), 0);
  // The eight characters are split by segment width: "  12" goes to offset 0 and "1999" to offset
  // 14, leaving NAME and town blank.
  ASSERT_CODE(putKeyValue(1, 1,
                          "  12"
                          "1999"_sr),
              0);
  EXPECT_EQ(text(recordText(1, recordHalf::Current)), "  12          1999      ");
  // The mark is taken before the key value is built, so the release drops whatever that left on
  // the temporary stack.
  uint16_t mark = tempMark();
  EXPECT_EQ(pushed(currentKeyValue(1, 1)), "  121999");
  tempRelease(mark);
}

TEST_F(NumFilesTest, RecordBuffersAndFields) {
  customers();
  // A failed call returns its error inside the text reference, and strValid turns that into a
  // code.
  EXPECT_CODE(strValid(recordText(1, recordHalf::Current)), rc::FileNotInit);
  EXPECT_CODE(setField(1, 2, "x"_sr), rc::FileNotInit);
  ASSERT_CODE(openFile(1, openMode::Read), 0);
  // Both halves together are twice the record of 24, all blanks after opening.
  EXPECT_EQ(text(recordText(1, recordHalf::Both)), std::string(48, ' '));
  // Text longer than the field is cut to its width of 10, whereas an oversized number, tried
  // below, is refused and leaves the old value.
  ASSERT_CODE(setField(1, 2, "Mu\xf1oz and more"_sr), 0);
  ASSERT_CODE(setField(1, 1, "7"_sr), 0);
  EXPECT_EQ(text(fieldText(1, 2, recordHalf::Current)), "Mu\xf1oz and ");
  EXPECT_EQ(text(fieldText(1, 1, recordHalf::Current)), "   7");
  EXPECT_TRUE(recordChanged(1));
  EXPECT_TRUE(fieldChanged(1, 2));
  // Saving makes the saved half equal to the current one, so no change remains; restoring, further
  // down, copies the other way.
  ASSERT_CODE(saveRecord(1), 0);
  EXPECT_FALSE(recordChanged(1));
  ASSERT_CODE(assignFieldRef("town.CUSTOMERS"_sr, "Lima"_sr), 0);
  EXPECT_TRUE(fieldChanged(1, 4));
  ASSERT_CODE(restoreRecord(1), 0);
  EXPECT_FALSE(recordChanged(1));
  EXPECT_CODE(setField(1, 1, "123456"_sr), rc::BadFileNumber);  // does not fit
  EXPECT_EQ(errorLast().area, area::BufferFld);
  EXPECT_EQ(text(fieldText(1, 1, recordHalf::Current)), "   7");
  EXPECT_CODE(strValid(fieldText(1, 9, recordHalf::Current)), rc::DataOutBound);
  EXPECT_EQ(text(errorDetailText()), "(File:1, Field:9)");
  ASSERT_CODE(clearRecord(1), 0);
  EXPECT_EQ(text(recordText(1, recordHalf::Both)), std::string(48, ' '));
}

TEST_F(NumFilesTest, WritingIsLoweredToReadingWhenSafeForbidsIt) {
  customers();
  sysIntSet(sysvar::Safe, 0x100);
  ASSERT_CODE(openFile(1, openMode::Write), 0);
  EXPECT_EQ(fileState(1)->openMode, openMode::Read);
  // Adding 0x400 to the earlier 0x100 is what lets the write mode through.
  sysIntSet(sysvar::Safe, 0x500);
  ASSERT_CODE(openFile(1, openMode::Write), 0);
  EXPECT_EQ(fileState(1)->openMode, openMode::Write);
  EXPECT_EQ(fileState(1)->lastStatus, 2);
  EXPECT_EQ(fileState(1)->currentKey, 1);
  // File numbers start at 1, so 0 has no state to return.
  EXPECT_EQ(fileState(0), nullptr);
  EXPECT_EQ(errorLast().area, area::DataFileCtrl);
}

TEST_F(NumFilesTest, TheOpeningStatementPushesConfigurationsAndRestorePopsThem) {
  customers();
  ASSERT_CODE(declareFile(0, "b"_sr, ""_sr), 0);
  ASSERT_CODE(declareFile(0, "c"_sr, ""_sr), 0);
  // Nothing has been pushed yet, so there is no configuration to restore.
  EXPECT_CODE(openFilesStatement("RESTORE"_sr), rc::InternalError);
  // The last item ("b", no mode: 0) gains the first read, which fails for a
  // file without keys; the configuration is pushed all the same.
  ASSERT_CODE(openFilesStatement("customers;2,b"_sr), rc::DataOutBound);
  EXPECT_EQ(listCount(kOpenConfigList), 1);
  StrRef config = listTop(kOpenConfigList);
  // The configuration holds one byte per declared file, in file order: 2 as given for customers, 8
  // for b from the added read, and 0 for c, which the statement did not name.
  ASSERT_EQ(config.len, 3);
  EXPECT_EQ(config.at(0), 2);
  EXPECT_EQ(config.at(1), 8);
  EXPECT_EQ(config.at(2), 0);
  EXPECT_NE(text(errorDetailText()).find("b"), std::string::npos);
  // File 3 is opened outside the statement to show that RESTORE closes it too.
  ASSERT_CODE(openFile(3, openMode::Read), 0);
  ASSERT_CODE(openFilesStatement("RESTORE"_sr), 0);  // one entry: every file closed
  for (uint16_t f = 1; f <= 3; ++f) EXPECT_EQ(fileState(f)->openMode, 0) << f;
  EXPECT_CODE(openFilesStatement("customers,nosuch"_sr), rc::FileOpening);
  EXPECT_EQ(text(errorDetailText()), "nosuch");
  // RESTORE removed the only entry, and the statement with an unknown name pushed none.
  EXPECT_EQ(listCount(kOpenConfigList), 0);
}

}  // namespace
