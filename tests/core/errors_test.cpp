// The error record and the error detail.
#include "core/errors.h"

#include <string>

#include "core/lists.h"
#include "support/test_support.h"

namespace {

// Checks the error record, which holds a code with its area, and the detail text kept beside it.
// The first error recorded stays until errorRecord(0, 0) empties the record, while the last
// argument of errorDetail and errorFail decides whether new detail is appended or replaces the
// old.
class ErrorsTest : public RuntimeTest {};

TEST_F(ErrorsTest, FirstErrorStaysWithItsArea) {
  EXPECT_CODE(errorRecord(145, 10), 145);
  EXPECT_CODE(errorRecord(159, 16), 159);
  EXPECT_EQ(errorLast().code, 145);
  EXPECT_EQ(errorLast().area, 10u);
  errorRecord(0, 0);
  EXPECT_EQ(errorLast().code, 0);
  EXPECT_EQ(errorLast().area, 0u);
}

TEST_F(ErrorsTest, WarningsAreNotRecorded) {
  errorRecord(127, 3);
  EXPECT_EQ(errorLast().code, 0);
  // A condition that holds hands back the last argument, here 7, and otherwise 0. The string form
  // gives the code as an error string, or else the text.
  EXPECT_EQ(errorRaise(true, 3, 163, 7), 7);
  EXPECT_EQ(errorLast().code, 163);
  EXPECT_EQ(errorRaise(false, 3, 145, 7), 0);
  EXPECT_EQ(strValid(errorRaiseStr(true, 3, 145, "x"_sr)), 145);
  EXPECT_EQ(text(errorRaiseStr(false, 3, 145, "x"_sr)), "x");
}

TEST_F(ErrorsTest, FailRecordsTheFirstErrorAndItsDetail) {
  EXPECT_CODE(errorFail(163, 12, "first"_sr), 163);
  EXPECT_CODE(errorFail(145, 3, "second"_sr, true), 145);
  EXPECT_EQ(errorLast().code, 163);
  EXPECT_EQ(errorLast().area, 12u);
  EXPECT_EQ(text(errorDetailText()), "first\r\nsecond");
  errorFail(145, 3, "alone"_sr);
  EXPECT_EQ(text(errorDetailText()), "alone");
}

TEST_F(ErrorsTest, DetailAppendsLinesBelow1024) {
  errorDetail(0, "first"_sr, true);
  errorDetail(0, "second"_sr, true);
  EXPECT_EQ(text(errorDetailText()), "first\r\nsecond");
  std::string long1020(1020, 'd');
  // 1020 bytes, a line end of 2 and "more" would make 1026, past the limit, so the new text
  // replaces the old.
  errorDetail(0, sref(long1020), false);
  errorDetail(0, "more"_sr, true);
  EXPECT_EQ(text(errorDetailText()), "more");
}

TEST_F(ErrorsTest, DetailEndingInZeroIsFrozen) {
  // The length of 7 includes the zero byte; had "other" been accepted, the length would be 5.
  errorDetail(0, StrRef{"frozen\0", 7}, false);
  errorDetail(0, "other"_sr, false);
  EXPECT_EQ(errorDetailText().len, 7);
}

TEST_F(ErrorsTest, ContextPreparedTwiceGives124) {
  EXPECT_CODE(contextPrepare(), rc::UndefWarning);
  EXPECT_EQ(cancelRequest(122), 0);
  cancelRequest(1);
  // After this request a call with 122 answers 122 instead of 0.
  EXPECT_EQ(cancelRequest(122), 122);
  EXPECT_EQ(cancelRequest(7), 1);
}

}  // namespace
