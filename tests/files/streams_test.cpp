// Numbered streams: opening, line and count reads, writes, the table's limits.
#include "files/streams.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the numbered stream calls against real files in a scratch folder, checking both the
// returned values and the bytes on disk. An open gives a stream number or an error code through
// one return value; later calls take that number, and the position kept with the stream is where a
// kStreamHere read starts. Tests that compare file contents close the stream first and then read
// the file by name. The stream table, the last error and the temporary stack are shared between
// calls, so some tests check that a failure leaves the stack mark as it was.
class StreamsTest : public ScratchFolderTest {
 protected:
  // Values below kStreamCount are stream numbers, the rest error codes. EXPECT_LT does not stop
  // the test, so after a failed open the code is still returned as if it were a stream.
  static uint16_t open(const std::string& name, uint16_t flags) {
    RunCode code = streamOpen(sref(name), flags);
    EXPECT_LT(code, kStreamCount) << "open " << name << " gave " << code;
    return code;
  }
  // Every line of a stream read with streamReadText, until its end.
  static std::vector<std::string> lines(uint16_t stream) {
    std::vector<std::string> out;
    // Testing the end before each read means an empty file gives no lines and a final line end
    // adds no empty one. The limit of 100 stops the loop should the end never be reported.
    while (!streamAtEnd(stream) && out.size() < 100)
      out.push_back(text(streamReadText(stream, kStreamHere, kStreamLine)));
    return out;
  }

};

TEST_F(StreamsTest, MissingFileIsCreatedForWritingAndNotFoundReadOnly) {
  std::string name = path("new.txt");
  // The read-only open has to come first: the read-write open below creates the file, and nothing
  // would be missing any more.
  EXPECT_CODE(streamOpen(sref(name), streamFlag::ReadOnly), rc::FileNotFound);
  EXPECT_EQ(text(errorDetailText()), name);
  EXPECT_FALSE(fs::exists(name));

  uint16_t stream = open(name, streamFlag::ReadWrite);
  EXPECT_GE(stream, 3);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(streamSize(stream), 0);
}

TEST_F(StreamsTest, QuietOpenLeavesTheDetailAlone) {
  EXPECT_CODE(streamOpen(sref(path("none")), streamFlag::ReadOnly | streamFlag::Quiet), rc::FileNotFound);
  EXPECT_EQ(text(errorDetailText()), "");
}

TEST_F(StreamsTest, OpeningForReadWriteKeepsAnExistingFile) {
  std::string name = make("keep.txt", "content");
  uint16_t stream = open(name, streamFlag::ReadWrite);
  EXPECT_EQ(streamSize(stream), 7);
  streamClose(stream);
  EXPECT_EQ(slurp(name), "content");
}

TEST_F(StreamsTest, BadNamesAndUnopenablePaths) {
  std::string tooLong(384, 'n');
  EXPECT_CODE(streamOpen(""_sr, streamFlag::ReadOnly), rc::BadInputData);
  EXPECT_CODE(streamOpen(sref(tooLong), streamFlag::ReadOnly), rc::BadInputData);
  // The explicit length 3 keeps the zero byte in the name. A C path call would stop there and open
  // "a", a different file, so the name is refused.
  EXPECT_CODE(streamOpen(StrRef{"a\0b", 3}, streamFlag::ReadWrite), rc::BadInputData);
  EXPECT_CODE(streamOpen(strError(rc::OutOfMemory), streamFlag::ReadOnly), rc::OutOfMemory);
  // A carried status below 128 must not pass for a stream number.
  EXPECT_CODE(streamOpen(strError(2), streamFlag::ReadOnly), rc::BadInputData);

  // Below a regular file nothing can be created, whoever runs the test.
  std::string plain = make("plain", "x");
  std::string below = plain + "/child";
  // The parent is a regular file, so the system refuses the path even for root. The code depends
  // on the mode: opens for writing give PermissionDenied, a read-only one FileNotFound.
  EXPECT_CODE(streamOpen(sref(below), streamFlag::ReadWrite), rc::PermissionDenied);
  EXPECT_CODE(streamOpen(sref(below), streamFlag::Write), rc::PermissionDenied);
  EXPECT_CODE(streamOpen(sref(below), streamFlag::ReadOnly), rc::FileNotFound);
  // A folder is not a file to read.
  EXPECT_CODE(streamOpen(sref(folder_), streamFlag::ReadOnly), rc::FileNotFound);
  EXPECT_CODE(streamOpen(sref(folder_), streamFlag::ReadWrite), rc::PermissionDenied);
}

TEST_F(StreamsTest, MixedLineEndsGiveTheSameLines) {
  std::string name = make("mixed.txt", std::string("a\r\nb\nc\rd\n\ne\r\n\r\nlast"));
  uint16_t stream = open(name, streamFlag::ReadOnly);
  // CR LF, a lone LF and a lone CR each end one line. So LF LF after d gives one empty line, and
  // so do the two CR LF pairs after e.
  EXPECT_EQ(lines(stream), (std::vector<std::string>{"a", "b", "c", "d", "", "e", "", "last"}));
}

TEST_F(StreamsTest, LineReadsKeepZeroBytesAndDropTrailingCtrlZ) {
  std::string name = make("nul.txt", std::string("x\0y\r\nend\x1a\x1a", 10));
  uint16_t stream = open(name, streamFlag::ReadOnly);
  StrRef first = streamReadText(stream, kStreamHere, kStreamLine);
  EXPECT_EQ(text(first), std::string("x\0y", 3));
  EXPECT_EQ(streamPosition(stream), 5);  // after both bytes of CR LF
  EXPECT_EQ(text(streamReadText(stream, kStreamHere, kStreamLine)), "end");
  EXPECT_TRUE(streamAtEnd(stream));
  // streamRead keeps the bytes as they are.
  char buffer[16];
  // Offset 5 is the e of "end"; 10 - 5 leaves 5 bytes, including the two Ctrl-Z bytes that
  // streamReadText dropped.
  EXPECT_EQ(streamRead(stream, 5, kStreamLine, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "end\x1a\x1a");
}

TEST_F(StreamsTest, CrLfAcrossTheReadUnitIsOneLineEnd) {
  // After 511 characters the CR is byte 511 and the LF byte 512, on either side of a 512-byte
  // boundary. Treating them as two line ends would put an empty line before "next".
  std::string line(511, 'q');
  std::string name = make("unit.txt", line + "\r\nnext\r");
  uint16_t stream = open(name, streamFlag::ReadOnly);
  EXPECT_EQ(lines(stream), (std::vector<std::string>{line, "next"}));
}

TEST_F(StreamsTest, LineLongerThanTheBufferFailsAndStaysAtItsStart) {
  std::string name = make("long.txt", "ab\r\n0123456789\nz");
  uint16_t stream = open(name, streamFlag::ReadOnly);
  char buffer[4];
  EXPECT_EQ(streamRead(stream, kStreamHere, kStreamLine, buffer, sizeof buffer), 2);
  // The line has 10 characters, the buffer 4. The position stays at 4, just after "ab" and its CR
  // LF, so a caller can retry with more room and lose nothing.
  EXPECT_EQ(streamRead(stream, kStreamHere, kStreamLine, buffer, sizeof buffer), kStreamFailed);
  EXPECT_EQ(streamPosition(stream), 4);
  char wide[16];
  EXPECT_EQ(streamRead(stream, kStreamHere, kStreamLine, wide, sizeof wide), 10);
  EXPECT_EQ(std::string(wide, 10), "0123456789");
}

TEST_F(StreamsTest, CountReadsAtOffsets) {
  std::string name = make("count.bin", "0123456789");
  uint16_t stream = open(name, streamFlag::ReadOnly);
  char buffer[8];
  EXPECT_EQ(streamRead(stream, 2, 3, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(streamRead(stream, kStreamHere16, 2, buffer, sizeof buffer), 2);  // 16-bit "here"
  EXPECT_EQ(std::string(buffer, 2), "56");
  EXPECT_EQ(streamRead(stream, 0, 9, buffer, sizeof buffer), kStreamFailed);  // above the capacity
  EXPECT_EQ(streamRead(stream, 8, 4, buffer, sizeof buffer), kStreamFailed);  // short of the count
  EXPECT_EQ(streamRead(stream, -5, 1, buffer, sizeof buffer), kStreamFailed);
  EXPECT_EQ(text(streamReadText(stream, 7, 3)), "789");
  EXPECT_EQ(text(streamReadText(stream, 0, 0)), "");
}

TEST_F(StreamsTest, FailedTextReadsCarryDiskIoAndLeaveTheStack) {
  std::string name = make("short.bin", "abc");
  uint16_t stream = open(name, streamFlag::ReadOnly);
  uint16_t mark = tempMark();
  EXPECT_CODE(strValid(streamReadText(stream, 0, 5)), rc::DiskIo);
  EXPECT_EQ(tempMark(), mark);
  EXPECT_EQ(errorLast().code, rc::DiskIo);
  EXPECT_CODE(strValid(streamReadText(39, 0, 1)), rc::DiskIo);
  // 70000 is also more than the 3 bytes present, yet the code is OutOfMemory: lack of room takes
  // precedence over a short file.
  EXPECT_CODE(strValid(streamReadText(stream, 0, 70000)), rc::OutOfMemory);
  EXPECT_EQ(tempMark(), mark);
}

TEST_F(StreamsTest, WritesAtOffsetsAndAtTheEnd) {
  std::string name = make("write.txt", "hello");
  uint16_t stream = open(name, streamFlag::ReadWrite);
  // Offset -1 appends, giving the 11 bytes "hello world". The write at 0 makes it "Jello world",
  // and the 16-bit form then adds at byte 11, not after the J.
  EXPECT_EQ(streamWrite(stream, -1, " world"_sr), 6);
  EXPECT_EQ(streamWrite(stream, 0, "J"_sr), 1);
  EXPECT_EQ(streamWrite(stream, kStreamHere16, "!"_sr), 1);  // the end, the size being known
  EXPECT_EQ(streamWriteAll(stream, 1, "E"_sr), 1);
  EXPECT_EQ(streamWrite(stream, -3, "x"_sr), kStreamFailed);
  EXPECT_EQ(streamWrite(stream, 0, strError(rc::OutOfMemory)), kStreamFailed);
  // Reading after writing on the same stream sees the new bytes.
  EXPECT_EQ(text(streamReadText(stream, 0, 12)), "JEllo world!");
  streamClose(stream);
  EXPECT_EQ(slurp(name), "JEllo world!");

  std::string big(2000, 'b');
  stream = open(name, streamFlag::Write);
  EXPECT_EQ(streamWriteAll(stream, 0, sref(big)), 2000);
  EXPECT_EQ(streamSize(stream), 2000);
  streamClose(stream);
  EXPECT_EQ(slurp(name), big);
}

TEST_F(StreamsTest, ReadOnlyStreamRefusesWrites) {
  std::string name = make("ro.txt", "abc");
  uint16_t stream = open(name, streamFlag::ReadOnly);
  EXPECT_EQ(streamWriteAll(stream, 0, "x"_sr), kStreamFailed);
  streamClose(stream);
  EXPECT_EQ(slurp(name), "abc");
}

TEST_F(StreamsTest, AppendModeAlwaysWritesAtTheEnd) {
  std::string name = make("app.txt", "one");
  uint16_t stream = open(name, streamFlag::Append);
  EXPECT_EQ(streamWrite(stream, 0, "two"_sr), 3);
  streamClose(stream);
  EXPECT_EQ(slurp(name), "onetwo");
}

TEST_F(StreamsTest, TheFortyFirstStreamGives168) {
  std::vector<uint16_t> opened;
  // Entries 3 to 39 take 37 files; with the three numbers below them the table of 40 is full.
  for (int i = 3; i < kStreamCount; ++i)
    opened.push_back(open(path("f" + std::to_string(i)), streamFlag::ReadWrite));
  EXPECT_EQ(opened.front(), 3);
  EXPECT_EQ(opened.back(), 39);
  std::string extra = path("extra");
  EXPECT_CODE(streamOpen(sref(extra), streamFlag::ReadWrite), rc::DataOutBound);
  EXPECT_EQ(text(errorDetailText()), extra);
  // CON normally gives the existing stream 1, but a full table is reported for it as well, so room
  // in the table matters even when no file is opened.
  EXPECT_CODE(streamOpen("CON"_sr, streamFlag::Write), rc::DataOutBound);
  // A closed entry is the next one taken.
  EXPECT_EQ(streamClose(17), 0);
  EXPECT_EQ(open(extra, streamFlag::ReadWrite), 17);
}

TEST_F(StreamsTest, StandardStreamsAndCon) {
  // Plain Write gives stream 1, but Write with Quiet gives 0, as ReadOnly does. The lower-case
  // name is not special: it is looked up as a file and not found.
  EXPECT_EQ(streamOpen("CON"_sr, streamFlag::Write), 1);
  EXPECT_EQ(streamOpen("CON"_sr, streamFlag::Write | streamFlag::Quiet), 0);
  EXPECT_EQ(streamOpen("CON"_sr, streamFlag::ReadOnly), 0);
  EXPECT_EQ(streamOpen("con"_sr, streamFlag::ReadOnly | streamFlag::Quiet), rc::FileNotFound);
  EXPECT_EQ(streamSize(1), -1);
  EXPECT_EQ(streamClose(1), 0);  // never closed
  testing::internal::CaptureStdout();
  EXPECT_EQ(streamWriteAll(streamOpen("CON"_sr, streamFlag::Write), kStreamHere16, "to stdout"_sr), 9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
}

TEST_F(StreamsTest, ClosingTwiceOrABadNumberGives151) {
  uint16_t stream = open(path("c.txt"), streamFlag::ReadWrite);
  EXPECT_EQ(streamClose(stream), 0);
  EXPECT_CODE(streamClose(stream), rc::BadFileNumber);
  EXPECT_CODE(streamClose(40), rc::BadFileNumber);
  // A closed stream counts as being at its end, so a loop like the one in lines() stops instead of
  // repeating failed reads.
  EXPECT_TRUE(streamAtEnd(stream));
  EXPECT_EQ(streamSize(stream), -1);
  char buffer[1];
  EXPECT_EQ(streamRead(stream, 0, 1, buffer, 1), kStreamFailed);
  EXPECT_EQ(streamWrite(stream, 0, "x"_sr), kStreamFailed);
}

}  // namespace
