// Start-up and shutdown of a run: a shutdown leaves nothing behind for the next start.
#include "flow/runtime.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/context.h"
#include "core/language.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "files/streams.h"
#include "support/test_support.h"

namespace {

// What one run leaves in the process-wide tables (an array, a numbered
// file, an open stream, an index table) is gone after runtimeShutdown: the
// fuzz targets rely on it to run every input from a fresh start.
TEST(RuntimeShutdown, TheNextStartBeginsAfresh) {
  contextRelease();
  ASSERT_EQ(systemInit(), 0);
  EXPECT_EQ(evalRun("T(2)"), "");
  EXPECT_EQ(evalRun("T(2)=5"), "5");
  ASSERT_EQ(declareFile(0, "t"_sr, kEmpty), 0);
  char path[] = "/tmp/runtime_test.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  RunCode stream = streamOpen(strFromText(path), streamFlag::ReadOnly);
  ASSERT_LT(stream, kStreamCount);
  static const IndexEntry entry{0, indexLengths(1, 1)};
  ASSERT_EQ(indexRegister(7, &entry, 1), 0);

  runtimeShutdown();
  ASSERT_EQ(systemInit(), 0);
  EXPECT_EQ(evalRun("T(3)"), "");  // a new array of four elements
  EXPECT_EQ(evalRun("T(2)"), "");
  EXPECT_EQ(numFileCount(), 0);
  EXPECT_EQ(streamClose(stream), rc::BadFileNumber);
  uint16_t mark = tempMark();
  EXPECT_EQ(strValid(indexLookup(7, "a b"_sr, "a"_sr)), rc::BadInputData);
  tempRelease(mark);
  runtimeShutdown();
  unlink(path);
}

}  // namespace
