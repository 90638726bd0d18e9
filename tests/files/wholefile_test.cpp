// Whole-file helpers: reads into temporary texts, replacing writes, copies, deletion and search.
#include "files/wholefile.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks the helpers that read, write, copy, delete or find a file by name in one call, using real
// files in a scratch folder. Reads leave their result on the temporary stack, so tests compare
// tempMark before and after and release texts to regain room. Failures come back inside the text,
// as -1 or as a code, depending on the helper, and several tests also look at the recorded error.
// For writes and copies the main concern is what remains on disk: after a failed replacement the
// old content must be whole, with no extra file or open descriptor left.
class WholeFileTest : public ScratchFolderTest {
 protected:
  // Bytes run 0, 7, 14 and so on modulo 251, so the sequence repeats every 251 bytes. As 251
  // divides no power of two, a block of such a size that is repeated or misplaced shows up as
  // different bytes.
  static std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
    return s;
  }

  static long openDescriptors() {
    // The iterator's own descriptor is counted too. It is there in both calls, so compare two
    // results and do not rely on the absolute number.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  }
};

TEST_F(WholeFileTest, ReadWholeFileKeepsZeroBytesAndHonoursOffsets) {
  std::string bytes("ab\0cd\0", 6);
  std::string name = make("nul.bin", bytes);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(readWholeFile(sref(name), 0, -1)), bytes);
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_EQ(text(readWholeFile(sref(name), 2, 3)), std::string("\0cd", 3));
  // Length -1 takes whatever is left, which may be nothing. An explicit length must be there in
  // full: below, 4 + 5 = 9 runs past the 6 bytes and fails.
  EXPECT_EQ(text(readWholeFile(sref(name), 9, -1)), "");  // beyond the end, to the end
  EXPECT_CODE(strValid(readWholeFile(sref(name), 4, 5)), rc::DataOutBound);
  EXPECT_EQ(errorLast().code, rc::DataOutBound);
}

TEST_F(WholeFileTest, WholeReadsAreBoundedBy65535AndTheStack) {
  std::string exact = make("exact.bin", pattern(65535));
  EXPECT_EQ(text(readWholeFile(sref(exact), 0, -1)), pattern(65535));
  tempRelease(0);
  std::string over = make("over.bin", pattern(65536));
  uint16_t mark = tempMark();
  EXPECT_CODE(strValid(readWholeFile(sref(over), 0, -1)), rc::OutOfMemory);
  EXPECT_EQ(tempMark(), mark);
  // The limit applies to the bytes read, not to the file size: skipping one of 65536 leaves 65535,
  // which still fits.
  EXPECT_EQ(text(readWholeFile(sref(over), 1, -1)), pattern(65536).substr(1));
  tempRelease(0);
  // With most of the stack taken, what was room before is not any more.
  ASSERT_EQ(tempReserve(60000, 0), 0);
  ASSERT_EQ(tempReserve(60000, 0), 0);
  // The two reservations hold 120000 bytes, so the same 65535-byte file that was read above now
  // fails for lack of stack room.
  EXPECT_CODE(strValid(readWholeFile(sref(exact), 0, -1)), rc::OutOfMemory);
  EXPECT_CODE(strValid(fileReadAll(sref(exact), 0, 0xFFFF)), rc::OutOfMemory);
}

TEST_F(WholeFileTest, MissingFiles) {
  std::string missing = path("missing.txt");
  EXPECT_CODE(strValid(readWholeFile(sref(missing), 0, -1)), rc::FileNotFound);
  EXPECT_EQ(text(errorDetailText()), missing);
  // Clears the detail left by the failed read above; otherwise the later check for an empty detail
  // could not show that fileReadAll is quiet.
  errorDetail(0, ""_sr, false);

  // fileReadAll reads a missing file as empty, quietly; an existing file it
  // cannot read (here: a folder) is still an error.
  EXPECT_EQ(text(fileReadAll(sref(missing), 0, 0xFFFF)), "");
  EXPECT_EQ(text(fileReadAll(sref(path("missing/below")), 0, 0xFFFF)), "");
  EXPECT_EQ(text(errorDetailText()), "");
  EXPECT_CODE(strValid(fileReadAll(sref(folder_), 0, 0xFFFF)), rc::FileNotFound);
  EXPECT_EQ(fileSizeByName(sref(missing)), 0);
  EXPECT_EQ(text(fileReadText(sref(missing), ";"_sr)), "");
  EXPECT_CODE(strValid(readFileJoined(sref(missing), ";"_sr)), rc::FileNotFound);
}

TEST_F(WholeFileTest, FileReadAllLengths) {
  std::string name = make("ten.txt", "0123456789");
  EXPECT_EQ(text(fileReadAll(sref(name), 0, 0xFFFF)), "0123456789");
  EXPECT_EQ(text(fileReadAll(sref(name), 4, 0xFFFF)), "456789");
  EXPECT_EQ(text(fileReadAll(sref(name), 4, 2)), "45");
  EXPECT_EQ(text(fileReadAll(sref(name), 4, 0)), "");
  EXPECT_CODE(strValid(fileReadAll(sref(name), 4, 7)), rc::DataOutBound);
  // 0xFFFF means "to the end", but one more is a plain count above the limit. It gives
  // OutOfMemory, not the DataOutBound that 4 + 7 = 11 gets on ten bytes.
  EXPECT_CODE(strValid(fileReadAll(sref(name), 0, 65536)), rc::OutOfMemory);
  EXPECT_EQ(fileSizeByName(sref(name)), 10);
  char buffer[8];
  EXPECT_EQ(readFile(sref(name), 6, -1, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(readFile(sref(name), 0, -1, buffer, sizeof buffer), -1);  // ten bytes do not fit eight
}

TEST_F(WholeFileTest, LineJoins) {
  // joined is what readFileJoined must give, text what fileReadText must give. They part on a lone
  // CR: the first takes it as a line end, the second keeps it, so the first case gives "a;b;c;d"
  // against "a;b;c\rd". Both drop line ends at the end of the file but keep empty lines in the
  // middle.
  struct Case {
    std::string file, sep, joined, text;
  } cases[] = {
      {"a\r\nb\nc\rd\r\n\r\n", ";", "a;b;c;d", "a;b;c\rd"},
      {"one", ";", "one", "one"},
      {"\r\n\n", ";", "", ""},
      {"a\n\nb", ";", "a;;b", "a;;b"},
      // A separator holding a line end is not replaced a second time.
      {"a\nb\r\nc", "\r\n", "a\r\nb\r\nc", "a\r\nb\r\nc"},
      {std::string("x\0\ny", 4), "", std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const Case& c : cases) {
    std::string name = make("join.txt", c.file);
    uint16_t mark = tempMark();
    EXPECT_EQ(text(readFileJoined(sref(name), sref(c.sep))), c.joined) << c.file;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
    EXPECT_EQ(text(fileReadText(sref(name), sref(c.sep))), c.text) << c.file;
    tempRelease(mark);
  }
}

TEST_F(WholeFileTest, WriteOffsets) {
  std::string name = path("w.txt");
  EXPECT_EQ(writeFile(sref(name), 0, "hello"_sr), 5);  // created when missing
  EXPECT_EQ(writeFile(sref(name), -1, " world"_sr), 6);
  // An offset of 0 or more overwrites in place without shortening: "hello world" becomes "hELlo
  // world". Offset -1 appends, and -2 replaces the whole content, so three bytes are all that is
  // left below.
  EXPECT_EQ(writeFile(sref(name), 1, "EL"_sr), 2);
  EXPECT_EQ(slurp(name), "hELlo world");
  EXPECT_EQ(writeFile(sref(name), -2, "new"_sr), 3);
  EXPECT_EQ(slurp(name), "new");
  EXPECT_EQ(writeFile(sref(name), -2, ""_sr), 0);
  EXPECT_EQ(slurp(name), "");
  EXPECT_EQ(writeFileChecked(sref(path("fresh.txt")), -2, "f"_sr), 0);
  EXPECT_EQ(slurp(path("fresh.txt")), "f");
  EXPECT_EQ(writeFile(sref(name), 0, strError(rc::OutOfMemory)), -1);
  EXPECT_CODE(writeFileChecked(sref(name), 0, strError(rc::OutOfMemory)), rc::OutOfMemory);
}

TEST_F(WholeFileTest, UnwritablePathsGive131) {
  std::string below = make("plain", "x") + "/child";
  EXPECT_EQ(writeFile(sref(below), -2, "x"_sr), -1);
  EXPECT_EQ(writeFile(sref(below), 0, "x"_sr), -1);
  EXPECT_CODE(writeFileChecked(sref(below), -2, "x"_sr), rc::FileIo);
  EXPECT_EQ(text(errorDetailText()).find(below) != std::string::npos, true);
  EXPECT_EQ(errorLast().code, rc::FileIo);
  EXPECT_CODE(writeFileChecked(sref(folder_), -2, "x"_sr), rc::FileIo);
  EXPECT_TRUE(fs::is_directory(folder_));
}

TEST_F(WholeFileTest, ReplacingKeepsModeLinksAndNeighbours) {
  std::string name = make("modes.txt", "old content");
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  EXPECT_EQ(writeFile(sref(name), -2, "new"_sr), 3);
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  // Replacing through a newly created file would bring that file's own mode, so the old one has to
  // be carried over. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // A symbolic link stays a link; the file it names gets the text.
  std::string link = path("link.txt");
  fs::create_symlink(name, link);
  EXPECT_EQ(writeFile(sref(link), -2, "via link"_sr), 8);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(name), "via link");
  // A hard-linked file is written in place, so both names keep seeing it.
  std::string twin = path("twin.txt");
  // Renaming a new file over twin would separate the two names: modes.txt would keep "via link"
  // and the link count would fall to 1.
  fs::create_hard_link(name, twin);
  EXPECT_EQ(writeFile(sref(twin), -2, "both"_sr), 4);
  EXPECT_EQ(slurp(name), "both");
  EXPECT_EQ(fs::hard_link_count(name), 2u);
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_))
    entries += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);
}

TEST_F(WholeFileTest, FailedReplacementLeavesTheOldFileWhole) {
  // A file size limit makes the writes fail midway, whoever runs the test.
  std::string name = make("keep.txt", "the old content");
  std::string big(4096, 'n');
  std::string source = make("big.src", big);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error instead, so this must come before setrlimit.
  signal(SIGXFSZ, SIG_IGN);
  long descriptors = openDescriptors();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int32_t written = writeFile(sref(name), -2, sref(big));
  RunCode copied = copyFile(sref(source), sref(name), false);
  // Only the soft limit was lowered, so it can be raised again. This happens before any check,
  // because a failing check must not leave the limit in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(written, -1);
  EXPECT_CODE(copied, rc::FileIo);
  EXPECT_EQ(slurp(name), "the old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  EXPECT_EQ(openDescriptors(), descriptors);  // every failed path closed what it opened
}

TEST_F(WholeFileTest, CopyInStepsAndAppend) {
  std::string data = pattern(100000);  // three full steps and a rest
  std::string source = make("src.bin", data);
  std::string target = make("dst.bin", "previous, longer than nothing");
  EXPECT_EQ(copyFile(sref(source), sref(target), false), 0);
  EXPECT_EQ(slurp(target), data);
  EXPECT_EQ(copyFile(sref(make("tail.bin", "tail")), sref(target), true), 0);
  EXPECT_EQ(slurp(target), data + "tail");
  EXPECT_EQ(copyFile(sref(source), sref(path("created.bin")), true), 0);
  EXPECT_EQ(slurp(path("created.bin")), data);
}

TEST_F(WholeFileTest, CopyFromAMissingSourceLeavesTheTarget) {
  std::string target = make("hosts", "127.0.0.1\tlocalhost\n");
  // The target must keep its text, so a copy may not empty it before the source has been opened.
  EXPECT_CODE(copyFile(sref(path("nothing")), sref(target), false), rc::FileIo);
  EXPECT_EQ(slurp(target), "127.0.0.1\tlocalhost\n");
  EXPECT_EQ(errorLast().code, rc::FileIo);
  std::string below = make("plain", "x") + "/child";
  EXPECT_CODE(copyFile(sref(target), sref(below), false), rc::FileIo);
  EXPECT_CODE(copyFile(sref(target), sref(below), true), rc::FileIo);
}

TEST_F(WholeFileTest, DeleteByNameAndPattern) {
  make("a.tmp", "");
  make("b.tmp", "");
  make("c.txt", "");
  make("noext", "");
  fs::create_directory(path("d.tmp"));
  std::string glob = path("*.tmp");
  EXPECT_EQ(deleteFiles(sref(glob), false), 0);
  EXPECT_FALSE(fs::exists(path("a.tmp")));
  EXPECT_FALSE(fs::exists(path("b.tmp")));
  EXPECT_TRUE(fs::exists(path("c.txt")));
  EXPECT_TRUE(fs::is_directory(path("d.tmp")));  // folders are left alone

  std::string all = path("*");
  // With true, "*" removes c.txt but passes over noext, the name without an extension.
  EXPECT_EQ(deleteFiles(sref(all), true), 0);
  EXPECT_FALSE(fs::exists(path("c.txt")));
  EXPECT_TRUE(fs::exists(path("noext")));

  EXPECT_EQ(deleteFiles(sref(path("noext")), false), 0);
  EXPECT_FALSE(fs::exists(path("noext")));
  EXPECT_CODE(deleteFiles(sref(path("noext")), false), rc::FileNotFound);
  EXPECT_CODE(deleteFiles(sref(path("nofolder/*.tmp")), false), rc::FileNotFound);
  EXPECT_CODE(deleteFiles(""_sr, false), rc::BadInputData);
  // A pattern that matches nothing succeeds, while a plain name that is missing, or a pattern in a
  // missing folder, gives FileNotFound.
  EXPECT_EQ(deleteFiles(sref(glob), false), 0);  // nothing left to match
}

TEST_F(WholeFileTest, FileDeleteCodes) {
  std::string name = make("gone.txt", "x");
  EXPECT_EQ(fileDelete(sref(name)), 0);
  EXPECT_CODE(fileDelete(sref(name)), rc::FileNotFound);
  EXPECT_CODE(fileDelete(sref(folder_)), rc::FileIo);
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_CODE(fileDelete(""_sr), rc::BadInputData);
}

TEST_F(WholeFileTest, FindInFolders) {
  fs::create_directory(path("one"));
  fs::create_directory(path("two"));
  make("two/defs.txt", "x");
  make("one/defs.txt", "");
  fs::create_directory(path("two/sub.txt"));
  std::string folders = path("none") + "," + path("one") + "," + path("two");
  // The missing folder "none" is skipped and the "other/" part of the name is dropped. Both
  // remaining folders hold defs.txt; the first in the list wins, even though its file is empty.
  EXPECT_EQ(text(findInFolders(sref(folders), "other/defs.txt"_sr)), path("one") + "/defs.txt");
  std::string direct = path("two/defs.txt");
  // A name that exists as given is returned before the folders are searched, or "one" would win
  // here too.
  EXPECT_EQ(text(findInFolders(sref(folders), sref(direct))), direct);
  EXPECT_EQ(text(findInFolders(sref(folders), "sub.txt"_sr)), "");  // a folder is no file
  EXPECT_EQ(text(findInFolders(""_sr, "missing.txt"_sr)), "");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(findInFolders(sref(folders), "absent"_sr)), "");
  EXPECT_EQ(tempMark(), mark + 1);
}

}  // namespace
