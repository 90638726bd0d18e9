// Sorted tables: "SORT$" tables, their handles and list sorting.
#include "data/builtins_sort.h"

#include <cstring>
#include <string>

#include "core/context.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/blocks.h"
#include "lang/builtins_text.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Registered blocks with the tag of sorted tables.
int liveTables() {
  const BlockRegistry& reg = currentContext().blocks;
  int n = 0;
  for (uint16_t i = 0; i < reg.capacity; ++i)
    if (reg.table[i].address != nullptr && reg.table[i].tag == 14) ++n;
  return n;
}

class SortBuiltinsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    builtinsTextInstall();
    builtinsSortInstall();
  }
  // The handle in H$, and one of its 16-bit fields.
  std::string handle() { return evalRun("H$"); }
  uint16_t field(uint16_t at) {
    std::string h = handle();
    uint16_t v = 0;
    if (h.size() == kSortHandleSize) std::memcpy(&v, h.data() + at, sizeof v);
    return v;
  }
  uint16_t count() { return field(16); }
  uint16_t position() { return field(18); }
  // Sets H$ to the given bytes.
  void setHandle(const std::string& bytes) {
    uint16_t mark = tempMark();
    ASSERT_EQ(varSet("H$"_sr, sref(bytes)), 0);
    tempRelease(mark);
  }
};

struct Case {
  const char* expression;
  const char* expected;
};

TEST_F(SortBuiltinsTest, SortsLists) {
  const Case cases[] = {
      {"SORT$('Y,X,Z')", "X,Y,Z"},
      {"SORT$('Y,X,Y';1)", "X,Y"},     // unique drops duplicates
      {"SORT$('X,Y';2)", "Y,X"},       // descending
      {"SORT$('b,a,b')", "a,b,b"},
      {"SORT$('c,a,b';3)", "c,b,a"},
      {"SORT$(\"z,'b,a'\";128)", "'b,a',z"},  // a comma inside quotes does not split
      {"SORT$('ab,c')", "ab,c "},      // items are padded to the longest
      {"SORT$('ab,c';128)", "ab,c"},
      {"SORT$('B,a')", "B,a"},         // bytes, not letters
      {"SORT$('')", ""},
      {"SORT$(',,')", ",,"},
      {"SORT$(',,';1)", ""},
      {"SORT$(5)", "#128"},
      {"SORT$('a';'b')", "#128"},
      {"SORT$('a';1;2)", "#147"},
      {"SORT$()", "#147"},
      {"SORT$('new';3)", "new"},       // command words are exact
  };
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
  EXPECT_EQ(evalRun("SORT$($$('b';'c';'a');64)"), std::string("a\0b\0c", 5));
  EXPECT_EQ(liveTables(), 0);  // the temporary tables are freed
}

TEST_F(SortBuiltinsTest, TableCommands) {
  EXPECT_EQ(evalRun("H$=SORT$('NEW';3;5;0)").size(), kSortHandleSize);
  EXPECT_EQ(field(12), 3);  // key length
  EXPECT_EQ(field(14), 5);  // record length
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "");
  evalRun("H$=SORT$('ADD';H$;'abcde');H$=SORT$('ADD';H$;'aaaaa')");
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "aaaaa");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'PRV');_IER"), "2");  // before the first: the last, status 2
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "abcde");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'NXT');_IER"), "2");
  EXPECT_EQ(position(), 1);
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'top');_IER;SORT$('GET';H$)"), "aaaaa");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'next');_IER"), "");
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "abcde");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'xyz');SORT$('GET';H$)"), "aaaaa");  // unknown words go first
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'BOTTOM');SORT$('GET';H$)"), "abcde");

  // Keys are the first three bytes: a new equal key goes before the old ones.
  evalRun("H$=SORT$('ADD';H$;'abc')");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'TOP');H$=SORT$('MOVE';H$;'NXT');SORT$('GET';H$)"), "abc  ");
  EXPECT_EQ(evalRun("SORT$('ADD';H$;'abcdef')"), "#163");
  EXPECT_EQ(evalRun("SORT$('ADD';H$)"), "#147");
  EXPECT_EQ(evalRun("SORT$('ADD';H$;5)"), "#128");
  EXPECT_EQ(evalRun("SORT$('NEW';0;0)"), "#163");
  EXPECT_EQ(evalRun("SORT$('NEW';-1;4)"), "#163");
  EXPECT_EQ(evalRun("SORT$('NEW';'a';4)"), "#128");

  EXPECT_EQ(liveTables(), 1);
  EXPECT_EQ(evalRun("SORT$('KILL';H$)"), "");
  EXPECT_EQ(liveTables(), 0);
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "#147");  // the block is gone
  EXPECT_EQ(evalRun("SORT$('KILL';H$)"), "#147");
}

TEST_F(SortBuiltinsTest, UniqueDescendingAndGrowth) {
  evalRun("H$=SORT$('NEW';2;4;3)");
  evalRun("H$=SORT$('ADD';H$;'aa1');H$=SORT$('ADD';H$;'cc1');H$=SORT$('ADD';H$;'bb1')");
  EXPECT_EQ(Evaluate("H$=SORT$('ADD';H$;'bb2')"_sr), 5);  // refused: equal key in a unique table
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'TOP');SORT$('GET';H$)"), "cc1 ");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'NXT');SORT$('GET';H$)"), "bb1 ");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'BOT');SORT$('GET';H$)"), "aa1 ");
  evalRun("SORT$('KILL';H$)");

  // 256 x 1 bytes at first: the block grows (and moves) as records come.
  evalRun("H$=SORT$('NEW';1;1)");
  for (int i = 0; i < 600; ++i) {
    char record[2] = {static_cast<char>('a' + (i * 7) % 26), 0};
    ASSERT_EQ(evalRun("H$=SORT$('ADD';H$;'" + std::string(record) + "')").size(), kSortHandleSize);
  }
  EXPECT_EQ(count(), 600);
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'TOP');SORT$('GET';H$)"), "a");
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'BOT');SORT$('GET';H$)"), "z");

  EXPECT_EQ(evalRun("E$=SORT$('NEW';4);E$=SORT$('MOVE';E$;'NXT');_IER"), "2");  // an empty table
  EXPECT_EQ(evalRun("SORT$('GET';E$)"), "");
}

TEST_F(SortBuiltinsTest, BadHandlesAreRefusedUnread) {
  EXPECT_EQ(evalRun("SORT$('GET';'short')"), "#147");
  EXPECT_EQ(evalRun("SORT$('GET';5)"), "#147");
  EXPECT_EQ(evalRun("SORT$('MOVE';'123456789012345678901234';'TOP')"), "#147");

  evalRun("H$=SORT$('NEW';3;5);H$=SORT$('ADD';H$;'abcde')");
  std::string good = handle();
  ASSERT_EQ(good.size(), kSortHandleSize);

  // A live block of another owner.
  uint8_t* other = BlockNew(12, 4096);
  ASSERT_NE(other, nullptr);
  std::string foreign = good;
  std::memcpy(&foreign[0], &other, sizeof other);
  // Counts that claim more than the block holds, and a key longer than the record.
  std::string tooMany = good;
  uint16_t big = 60000;
  std::memcpy(&tooMany[16], &big, sizeof big);
  std::string longKey = good;
  uint16_t nine = 9;
  std::memcpy(&longKey[12], &nine, sizeof nine);
  std::string wrongSize = good;
  uint32_t size = 1u << 20;
  std::memcpy(&wrongSize[8], &size, sizeof size);
  std::string badPosition = good;
  uint16_t five = 5;
  std::memcpy(&badPosition[18], &five, sizeof five);
  std::string nowhere = good;
  uintptr_t wild = 0x1234;
  std::memcpy(&nowhere[0], &wild, sizeof wild);

  for (const std::string& bad : {foreign, tooMany, longKey, wrongSize, badPosition, nowhere, good + "x"}) {
    setHandle(bad);
    EXPECT_EQ(evalRun("SORT$('GET';H$)"), "#147");
    EXPECT_EQ(evalRun("SORT$('ADD';H$;'zzz')"), "#147");
    EXPECT_EQ(evalRun("SORT$('KILL';H$)"), "#147");
  }
  EXPECT_EQ(BlockFree(12, other), 0);  // untouched by the refused KILL
  setHandle(good);
  EXPECT_EQ(evalRun("SORT$('GET';H$)"), "abcde");
}

TEST_F(SortBuiltinsTest, AllocationFailures) {
  blockFailAfter(1);
  EXPECT_EQ(evalRun("SORT$('NEW';3;5)"), "#145");
  evalRun("H$=SORT$('NEW';1;1)");
  for (int i = 0; i < 256; ++i) evalRun("H$=SORT$('ADD';H$;'x')");
  EXPECT_EQ(count(), 256);
  blockFailAfter(1);
  EXPECT_EQ(evalRun("H$=SORT$('ADD';H$;'y')"), "#145");  // the table is full and cannot grow
  blockFailAfter(0);
  EXPECT_EQ(count(), 256);
  EXPECT_EQ(evalRun("H$=SORT$('MOVE';H$;'BOT');SORT$('GET';H$)"), "x");
}

}  // namespace
