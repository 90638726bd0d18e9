// Application paths and environment: expansion, folder kinds, path parts, temporary names, patterns.
#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Keeps the environment variables a test changes and puts them back.
class SavedVariable {
 public:
  // Copies the value, because the pointer from getenv may go stale once the variable is changed. A
  // null pointer means unset, which had_ keeps apart from a variable that is set but empty.
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  // A variable that was unset is removed again, not set to "", so code that only asks whether it
  // exists sees no difference afterwards.
  ~SavedVariable() {
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the string literals used below
  // do.
  const char* name_;
  bool had_;
  std::string value_;
};

// The three saved variables are members, so they are read when the fixture is built, before SetUp
// changes TEMP, and put back when it is destroyed, even after a failed assertion.
class PathsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // A fixed folder makes the expected texts the same on each machine.
    setenv("TEMP", "/t/tmp", 1);
  }
  // A failed ASSERT leaves only this helper; the calling test goes on with the item not set.
  void setItem(uint16_t item, const std::string& value) {
    ASSERT_EQ(listSet(list::Environment, item, sref(value)), 0);
  }
  SavedVariable temp_{"TEMP"};
  SavedVariable runtime_{"XDG_RUNTIME_DIR"};
  SavedVariable tmpdir_{"TMPDIR"};
};

// The cases show parts as a sum of bits: 1 for the drive, 2 for the folder, 4 for the name and 8
// for the extension. So 12 asks for name and extension, and 14 for the path without a drive.
struct PartCase {
  std::string path;
  uint16_t parts;
  std::string expected;
};

// The dot is put back only between a name and an extension: 14 gives "/a/b.txt", but 10 leaves the
// name out and gives "/a/txt". A folder loses its last slash unless it is the root, and
// backslashes come out as slashes.
TEST_F(PathsTest, PathParts) {
  const PartCase cases[] = {
      {"/a/b.txt", 12, "b.txt"},
      {"/a/b.txt", 2, "/a"},
      {"/a/b.txt", 3, "/a"},
      {"/b.txt", 2, "/"},
      {"/b.txt", 6, "/b"},
      {"/a/b.txt", 4, "b"},
      {"/a/b.txt", 8, "txt"},
      {"/a/b.txt", 14, "/a/b.txt"},
      {"/a/b.txt", 10, "/a/txt"},
      {".profile", 4, ".profile"},
      {".profile", 12, ".profile"},
      {".profile", 8, "profile"},  // without the name, the text after the dot is the extension
      {"/a/..", 4, ".."},
      {"/a/b.", 12, "b"},
      {"a/b/c.tar.gz", 8, "gz"},
      {"a.d/c", 8, ""},  // a dot before the last separator is no extension
      {"b.txt", 2, ""},
      {"b.txt", 6, "b"},
      {"\\a\\b.txt", 14, "/a/b.txt"},
      {"/", 2, "/"},
      {"/a/", 4, ""},
      {"", 15, ""},
      {"C:b.txt", 1, "C:"},  // a drive would be a prefix ending in ":"
  };
  for (const PartCase& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(pathPart(sref(c.path), c.parts)), c.expected) << c.path << " / " << c.parts;
    // An empty part is a result too and takes its entry.
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  EXPECT_CODE(strValid(pathPart(strError(145), 2)), 145);
}

struct JoinCase {
  std::string folder;
  std::string name;
  std::string expected;
};

// Each ".." removes the segment before it. From "/app" and "../data/x" the "app" goes and
// "/data/x" is left. In a relative folder there may be nothing left to remove: "a" and "../../x"
// use up "a" with the first "..", and the second stays, giving "../x". An absolute name replaces
// the folder.
TEST_F(PathsTest, JoinAndResolve) {
  const JoinCase joins[] = {
      {"/app", "../data/x", "/data/x"},
      {"/app", "x", "/app/x"},
      {"/app/", "x", "/app/x"},
      {"/", "x", "/x"},
      {"/app", "/etc/hosts", "/etc/hosts"},
      {"/app", "./x", "/app/x"},
      {"/app", "..", "/"},
      {"/a/b", "../../../x", "/x"},  // never above the root
      {"a", "../../x", "../x"},
      {"/app", ".profile", "/app/.profile"},
      {"\\app", "sub\\x", "/app/sub/x"},
      {"", "x", "x"},
      {"/app", "", "/app"},
  };
  for (const JoinCase& c : joins) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(pathJoin(sref(c.folder), sref(c.name))), c.expected) << c.folder << " + " << c.name;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  // The folder is the base even without a closing slash: "/a/b" with "../c" gives "/a/c", so "b"
  // counts as a folder and not as a file name.
  const JoinCase resolves[] = {
      {"/a/b", "../c", "/a/c"},
      {"/a/b", "c/./d", "/a/b/c/d"},
      {"/a/b/", "..", "/a"},
      {"/a", "x/././y", "/a/x/y"},
      {"/a/b", "./../c", "/a/c"},
      {"", "Help", "Help"},
  };
  for (const JoinCase& c : resolves) {
    EXPECT_EQ(text(pathResolve(sref(c.folder), sref(c.name))), c.expected) << c.folder << " + " << c.name;
  }
  EXPECT_CODE(strValid(pathJoin("/a"_sr, strError(163))), 163);
  // The dot is added only when both the name and the extension have text.
  EXPECT_EQ(text(pathAddExt("a"_sr, "txt"_sr)), "a.txt");
  EXPECT_EQ(text(pathAddExt("a"_sr, ""_sr)), "a");
  EXPECT_EQ(text(pathAddExt(""_sr, "txt"_sr)), "txt");
}

struct ExpandCase {
  std::string raw;
  std::string expanded;
};

// The names are filled from the environment list set here. "VE:Ventas" gives VE for APNAME, the
// part before the colon. Of the database text, the unquoted "srv" comes out as SRV while the
// quoted 'Base1' keeps its case.
TEST_F(PathsTest, ExpansionOfNames) {
  setItem(env::CommandLine, "/usr/bin/hostsync /confirm");
  setItem(env::AppName, "VE:Ventas");
  setItem(env::AppFolders, "/app,/common");
  setItem(env::DocsFolder, "/docs");
  setItem(env::Database, "srv,'Base1',user,pw");
  const ExpandCase cases[] = {
      {"%TEMP%/x.tmp", "/t/tmp/x.tmp"},
      {"%temp%/x.tmp", "/t/tmp/x.tmp"},
      {"%APPPATH_DEFAULT%", "/app,/common"},
      {"%NOSUCH%x", "x"},
      {"%%x%APNAME%", "%%x%APNAME%"},  // an empty first name ends the expansion
      {"'%APNAME%'", "'VE'"},
      {"%APNAME%-%DATABASE_HOST%-%DATABASE_DBNAME%", "VE-SRV-Base1"},
      {"50% off", "50% off"},
      {"%APPPATH_RUNPATH%/x", "/usr/bin/x"},
      {"%APPPATH_DOCS%|%APPPATH_BACKUP%|%APPPATH_HELP%", "/docs|/docs/Backups|/app/Help"},
      {"%APPPATH_DATA%", "/data"},
      {"%DOCPATH%;%DATAPATH%", "/app,/common;/docs"},
      // After an unknown name the rest goes to the environment list only.
      {"%NOSUCH%%TEMP%y", "y"},
  };
  for (const ExpandCase& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(pathExpand(sref(c.raw))), c.expanded) << c.raw;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  // Unlike pathExpand, envExpand does not look at the process environment, so TEMP gives nothing
  // although SetUp has set it.
  EXPECT_EQ(text(envExpand("%TEMP%|%APNAME%|%DATABASE_PASSW%"_sr)), "|VE|PW");
  // Kinds can be combined; their folders are joined with a comma.
  EXPECT_EQ(text(folderOf(pathKind::Default | pathKind::Docs)), "/app,/common,/docs");

  std::string current = std::filesystem::current_path().string();
  // This backup folder starts at the current directory, not at the documents folder, and ends with
  // the host and name of the database.
  EXPECT_EQ(text(folderOf(pathKind::BackRel)), current + "/Backups/SRV/Base1");
  setItem(env::DocsFolder, "");
  // An empty documents folder falls back to the current directory.
  EXPECT_EQ(text(folderOf(pathKind::Docs)), current);

  ASSERT_EQ(sysVarsCreate(), 0);
  ASSERT_EQ(sysIntSet(sysvar::AuxStat, 0x4000), 0);
  // The item was emptied above and is needed again, as the expected folder lies below it.
  setItem(env::DocsFolder, "/docs");
  EXPECT_EQ(text(folderOf(pathKind::Data)), "/docs/lists");
}

// Item 3 is what APDESCRIP reads. Holding its own name, it expands to itself for ever, so the
// expansion has to give up with a code instead of hanging.
TEST_F(PathsTest, SelfReferringValuesStop) {
  setItem(3, "%APDESCRIP%");
  EXPECT_CODE(strValid(envExpand("a%APDESCRIP%"_sr)), 163);
  EXPECT_CODE(strValid(pathExpand("a%APDESCRIP%"_sr)), 163);
  setItem(3, "x%APDESCRIP%");  // growing without end
  // Each round adds one "x", so either a limit on rounds or one on length may stop it; the test
  // accepts any code from 145 up.
  EXPECT_GE(strValid(pathExpand("%APDESCRIP%"_sr)), 145);
  // No expansion above may leave an entry behind, as all of them failed.
  EXPECT_EQ(tempMark(), 0);
}

// Walks down the order of choice by taking one source away at a time: TEMP, then XDG_RUNTIME_DIR
// if it is a private folder, then TMPDIR, and "/tmp" last.
TEST_F(PathsTest, TemporaryFolder) {
  EXPECT_EQ(text(tempFolder()), "/t/tmp");
  unsetenv("TEMP");
  setenv("TMPDIR", "/var/tmpdir", 1);

  // A writable array is needed, because mkdtemp writes the real name over the X characters.
  char privateFolder[] = "/tmp/paths_test_XXXXXX";
  ASSERT_NE(mkdtemp(privateFolder), nullptr);
  setenv("XDG_RUNTIME_DIR", privateFolder, 1);
  ASSERT_EQ(chmod(privateFolder, 0700), 0);
  EXPECT_EQ(text(tempFolder()), privateFolder);
  ASSERT_EQ(chmod(privateFolder, 0755), 0);  // not private: skipped
  EXPECT_EQ(text(tempFolder()), "/var/tmpdir");
  // The variable still names the folder after this, so the next call checks that a missing folder
  // is skipped as well.
  rmdir(privateFolder);
  EXPECT_EQ(text(tempFolder()), "/var/tmpdir");

  unsetenv("XDG_RUNTIME_DIR");
  setenv("TEMP", "", 1);  // empty counts as unset
  unsetenv("TMPDIR");
  EXPECT_EQ(text(tempFolder()), "/tmp");
}

// The six X characters take the place of "%s" and a zero byte closes the text, the form mkstemp
// and mkdtemp expect. "/var/hs" has 7 bytes, so the length is 7 + 6 + 1 = 14. Patterns that do not
// end in "%s" are refused, and an empty one uses the temporary folder.
TEST_F(PathsTest, TemporaryNameTemplate) {
  EXPECT_EQ(text(tempNameTemplate("/var/hs%s"_sr)), std::string("/var/hsXXXXXX\0", 14));
  EXPECT_EQ(text(tempNameTemplate(""_sr)), std::string("/t/tmp/XXXXXX\0", 14));
  EXPECT_EQ(text(tempNameTemplate("%s"_sr)), std::string("XXXXXX\0", 7));
  EXPECT_CODE(strValid(tempNameTemplate("/var/hs"_sr)), 163);
  EXPECT_CODE(strValid(tempNameTemplate("s"_sr)), 163);
  EXPECT_CODE(strValid(tempNameTemplate("%s/x"_sr)), 163);
  // The three templates that succeeded are still on the stack; the three refused ones added
  // nothing.
  EXPECT_EQ(tempMark(), 3);
}

TEST_F(PathsTest, DataFileExtensions) {
  EXPECT_EQ(text(dataFileExt(1)), "");
  EXPECT_EQ(text(dataFileExt(2)), "FD");
  EXPECT_EQ(text(dataFileExt(6)), "TXT");
  EXPECT_EQ(text(dataFileExt(3 | 128)), "dir");
  EXPECT_EQ(text(dataFileExt(7)), "");
  EXPECT_EQ(text(dataFileExt(0)), "");
}

TEST_F(PathsTest, FileExistence) {
  char folder[] = "/tmp/paths_exists_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/f.txt";
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is looked for.
  std::ofstream(file) << "x";
  EXPECT_CODE(fileExists(sref(file)), 0);
  EXPECT_CODE(fileExists(sref(std::string(folder) + "/g.txt")), rc::FileNotFound);
  EXPECT_CODE(fileExists(""_sr), rc::BadInputData);
  // A system call would stop at the zero byte and find the existing "f.txt", so such a name must
  // be refused first.
  EXPECT_CODE(fileExists(sref(file + std::string(1, '\0') + "x")), rc::BadInputData);
  EXPECT_CODE(fileExists(strError(145)), 145);
  std::filesystem::remove_all(folder);
}

struct MatchCase {
  std::string patterns;
  std::string name;
  bool matches;
};

// Names are compared segment by segment, and a comma separates alternative patterns. For
// "*.shop.lan" the "*" takes "pc1" from "pc1.shop.lan", but "shop.lan" has no segment left for it
// and fails. Letter case counts.
TEST_F(PathsTest, NamePatterns) {
  const MatchCase cases[] = {
      {"*.shop.lan", "pc1.shop.lan", true},
      {"*.shop.lan", "pc1.other.lan", false},
      {"*.shop.lan", "shop.lan", false},
      {"*.lan", "pc1.shop.lan", true},  // "*" takes the surplus segments
      {"a*b", "axyz", true},            // text after "*" is not compared
      {"ab*", "a", false},
      {"pc?", "pc12", false},
      {"pc?", "pc1", true},
      {"pc??", "pc1", false},  // the missing byte is a blank
      {"pc?*", "pc12", true},
      {"*", "anything.at.all", true},
      {"*.*", "x", true},
      {"pc1.*", "pc1", true},
      {"x.lan,*.shop.lan", "pc.shop.lan", true},
      {"update_??.sql", "update_01.sql", true},
      {"update_??.sql", "update_1.sql", false},
      {"/data/*.txt", "/data/a.txt", true},
      {"/data/*.txt", "/data/a.doc", false},
      {"/data/*", "/data/sub/a", true},
      {"*.txt", "o'brien.txt", true},
      {"pc1.shop.lan", "PC1.shop.lan", false},
      {"", "x", false},
      {"", "", false},  // no pattern at all
  };
  for (const MatchCase& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(nameMatches(sref(c.patterns), sref(c.name)), c.matches) << c.patterns << " ~ " << c.name;
    // The answer is a plain bool, so any working entry must be gone again.
    EXPECT_EQ(tempMark(), mark);
  }
  EXPECT_FALSE(nameMatches(strError(163), "x"_sr));
  // 40000 is more than a signed 16-bit number can hold, so a length or index of that type would
  // fail here.
  std::string longName(40000, 'n');
  EXPECT_TRUE(nameMatches("*"_sr, sref(longName)));
  EXPECT_TRUE(nameMatches(sref(std::string(40000, '?')), sref(longName)));
  // Only the last byte differs, so a match that stopped early would wrongly succeed.
  EXPECT_FALSE(nameMatches(sref(std::string(39999, '?') + "m"), sref(longName)));
}

}  // namespace
