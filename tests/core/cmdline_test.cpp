// Command line and settings: normalisation, words, settings and flags.
#include "core/cmdline.h"

#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks how a command line is normalised and then read back as settings, numbered options, flags
// and words. Most tests walk a table of cases: setLine builds the normalised text on the temporary
// stack, stores it in the Environment list and releases the stack, and the readers under test then
// work from the stored item. Comparing tempMark around a call shows that a reader returning text
// leaves exactly one stack entry and that cmdHas leaves none.
class CmdLineTest : public RuntimeTest {
 protected:
  // Stores the normalised `line` as the command line.
  void setLine(const std::string& line) {
    uint16_t mark = tempMark();
    StrRef built = cmdLineBuild(sref(line));
    // A failed ASSERT returns from this helper only; the calling test would go on with the line
    // stored before.
    ASSERT_EQ(strValid(built), 0);
    ASSERT_EQ(listSet(list::Environment, env::CommandLine, built), 0);
    // The built text lies on the temporary stack, so it may be dropped only after listSet has
    // taken it.
    tempRelease(mark);
  }
};

struct BuildCase {
  std::string raw;
  std::string normal;
};

TEST_F(CmdLineTest, NormalisesBlanksAndTabsOutsideQuotes) {
  const BuildCase cases[] = {
      {"prog.exe\t/a  /b", "prog.exe /a /b"},
      {"  \t a \t  b\t ", "a b"},
      {"a 'x  \t y'   \"p  q\"  b", "a 'x  \t y' \"p  q\" b"},
      {"a 'x   y", "a 'x   y"},  // an unclosed quote keeps its blanks
      {"a 'x  \t ", "a 'x"},      // but the ends are trimmed
      {"'a  b'c  d", "'a  b'c d"},
      {"", ""},
      {"\t \t", ""},
  };
  for (const BuildCase& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(cmdLineBuild(sref(c.raw))), c.normal) << "raw: " << c.raw;
    // One entry is left even when the result is empty, as for a raw text of tabs only.
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  // An error string passes through: its own code comes back instead of a text.
  EXPECT_CODE(strValid(cmdLineBuild(strError(163))), 163);
}

TEST_F(CmdLineTest, ArgumentVectorKeepsTheProgramFirst) {
  // The quotes are part of the argument itself and protect its two blanks from being squeezed.
  const char* plain[] = {"/usr/bin/hostsync", "/FILE:'x  y'", "confirm"};
  EXPECT_EQ(text(cmdLineBuildArgs(3, plain)), "/usr/bin/hostsync /FILE:'x  y' confirm");
  // A program path with a blank gets double quotes, so that it still reads as one word when
  // cmdProgram takes the line apart.
  const char* spaced[] = {"/opt/my app/hs", "a"};
  EXPECT_EQ(text(cmdLineBuildArgs(2, spaced)), "\"/opt/my app/hs\" a");
  const char* carriage[] = {"p", "a\r"};
  EXPECT_EQ(text(cmdLineBuildArgs(2, carriage)), "p a");
  const char* alone[] = {"p"};
  EXPECT_EQ(text(cmdLineBuildArgs(1, alone)), "p");
  // With a count of 0 the entry in the array is not used, and the result is a valid empty text.
  EXPECT_EQ(text(cmdLineBuildArgs(0, alone)), "");

  // A null entry and a null array both give 163 instead of being read.
  const char* missing[] = {"p", nullptr};
  EXPECT_CODE(strValid(cmdLineBuildArgs(2, missing)), 163);
  EXPECT_CODE(strValid(cmdLineBuildArgs(1, nullptr)), 163);
}

TEST_F(CmdLineTest, LongestCommandLineFitsAndLongerIsRefused) {
  // "p", one joining blank and 65533 bytes of argument make 65535, the largest length a uint16_t
  // can hold.
  std::string argument(65535 - 2, 'x');
  const char* exact[] = {"p", argument.c_str()};
  uint16_t mark = tempMark();
  StrRef line = cmdLineBuildArgs(2, exact);
  ASSERT_EQ(strValid(line), 0);
  EXPECT_EQ(line.len, 65535);
  tempRelease(mark);

  // One byte more makes 1 + 1 + 65534 = 65536, which a 16-bit length would wrap to 0. The build
  // has to refuse it and leave nothing on the stack.
  std::string longer(65535 - 1, 'x');
  const char* tooLong[] = {"p", longer.c_str()};
  EXPECT_CODE(strValid(cmdLineBuildArgs(2, tooLong)), rc::BadCommandLine);
  EXPECT_EQ(tempMark(), mark);

  // Read from the longest stored line.
  std::string stored = "p " + std::string(65535 - 2 - 7, 'x') + " /reset";
  ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(stored)), 0);
  // The program and its blank take 2 bytes, so 65535 - 2 remain. The 7 subtracted in the stored
  // text is the length of " /reset".
  EXPECT_EQ(cmdArguments().len, 65533);
  // Drops the text left by cmdArguments, so that the next comparison of marks measures cmdHas
  // alone.
  tempRelease(mark);
  EXPECT_TRUE(cmdHas("RESET"_sr));
  EXPECT_EQ(tempMark(), mark);

  // A raw text of the full length with runs to squeeze.
  std::string raw(65535, ' ');
  // Puts a "w" at 0, 4, 8 and so on up to 65532, which gives 16384 words. The two blanks after the
  // last one are trimmed, leaving 16384 words and 16383 single blanks, 32767 bytes.
  for (size_t i = 0; i < raw.size(); i += 4) raw[i] = 'w';
  StrRef squeezed = cmdLineBuild(sref(raw));
  ASSERT_EQ(strValid(squeezed), 0);
  EXPECT_EQ(squeezed.len, 16384 * 2 - 1);
}

struct SettingCase {
  std::string line;
  std::string name;
  std::string value;
};

// Both ":" and "=" introduce a value. Found under the name as given, an unquoted value comes back
// in capitals (Srv gives SRV) and a quoted one as written. The name must follow its delimiter
// directly, so /XFILE:a does not answer to FILE.
TEST_F(CmdLineTest, SettingsAreReadByName) {
  const SettingCase cases[] = {
      {"prog.exe /FILE:'C:\\etc\\hosts' /confirm", "FILE", "C:\\etc\\hosts"},
      {"prog.exe /FILE:C:\\etc\\hosts", "FILE", "C"},  // an unquoted value ends at ":"
      {"hostsync /FILE:'/etc/hosts'", "FILE", "/etc/hosts"},
      {"hostsync /FILE:/etc/hosts", "FILE", ""},  // ... and at "/"
      {"prog.exe /host=Srv", "host", "SRV"},
      // An upper-case name is retried in lower case, and that value only unquoted.
      {"prog.exe /host=Srv", "HOST", "Srv"},
      {"prog.exe /HOST='Srv'", "host", "Srv"},
      {"prog.exe /XFILE:a", "FILE", ""},
      {"prog.exe /FILE:'abc /confirm", "HOST", ""},
  };
  for (const SettingCase& c : cases) {
    setLine(c.line);
    uint16_t mark = tempMark();
    EXPECT_EQ(text(cmdSetting(sref(c.name))), c.value) << c.line << " / " << c.name;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  // An empty name is an error, while a setting that is merely absent gives a valid empty text.
  EXPECT_CODE(strValid(cmdSetting(""_sr)), 163);
}

TEST_F(CmdLineTest, OptionsByNumber) {
  setLine("hostsync  /HELP:yes /FILE:'/tmp/h' /HOST=pc1.lan");
  // Option 0 is the whole argument text; it starts right at /HELP because setLine has squeezed the
  // double blank.
  EXPECT_EQ(text(cmdOption(0)), "/HELP:yes /FILE:'/tmp/h' /HOST=pc1.lan");
  EXPECT_EQ(text(cmdOption(cmdOpt::Help)), "YES");  // second alternative of "?;HELP"
  EXPECT_EQ(text(cmdOption(cmdOpt::File)), "/tmp/h");
  EXPECT_EQ(text(cmdOption(cmdOpt::Host)), "PC1.LAN");
  EXPECT_EQ(text(cmdOption(cmdOpt::Delay)), "");
  EXPECT_CODE(strValid(cmdOption(26)), 163);
}

struct FlagCase {
  std::string line;
  std::string name;
  bool present;
};

TEST_F(CmdLineTest, FlagsStandAloneAfterADelimiter) {
  const FlagCase cases[] = {
      {"prog.exe /confirm", "confirm", true},
      {"prog.exe -Confirm", "confirm", true},
      {"prog.exe /CONFIRM x", "Confirm", true},
      {"prog.exe confirm", "confirm", true},
      {"prog.exe x&confirm", "confirm", true},
      {"prog.exe /confirmed", "confirm", false},
      {"prog.exe 'confirm'", "confirm", false},
      {"prog.exe /FILE:'a /confirm", "confirm", false},  // inside an unclosed quote
      {"prog.exe xconfirm", "confirm", false},
      {"prog.exe /host=reset", "reset", false},
      {"confirm", "confirm", false},  // the program's own name
      // A word inside an earlier value does not hide the flag itself.
      {"prog.exe /host=resetpc /reset", "reset", true},
      {"prog.exe /confirmed /confirm", "confirm", true},
  };
  for (const FlagCase& c : cases) {
    setLine(c.line);
    uint16_t mark = tempMark();
    EXPECT_EQ(cmdHas(sref(c.name)), c.present) << c.line << " / " << c.name;
    // Nothing may stay on the stack whether the flag is found or not, which is why this loop needs
    // no release.
    EXPECT_EQ(tempMark(), mark);
  }
  setLine("prog.exe /reset");
  EXPECT_TRUE(cmdFlag(cmdFlagNo::Reset));
  EXPECT_FALSE(cmdFlag(cmdFlagNo::Confirm));
  // Numbers 0 and 5, an empty name and an error string are all answered with false, as the result
  // has no room for an error code.
  EXPECT_FALSE(cmdFlag(0));
  EXPECT_FALSE(cmdFlag(5));
  EXPECT_FALSE(cmdHas(""_sr));
  EXPECT_FALSE(cmdHas(strError(145)));
}

struct WordCase {
  std::string line;
  uint16_t flags;
  std::string word;
};

// FolderOnly cuts the word at its last separator, so a bare "hostsync" leaves nothing. Second
// takes the word after the program unless it carries a value, as /FILE:x and data=1 do; the colon
// of C:\data\f.txt does not count as one. Surrounding quotes are removed.
TEST_F(CmdLineTest, ProgramAndSecondWord) {
  const WordCase cases[] = {
      {"/usr/bin/hostsync /confirm", 0, "/usr/bin/hostsync"},
      {"/usr/bin/hostsync /confirm", cmdWord::FolderOnly, "/usr/bin"},
      {"\"/opt/my app/hs\" x", 0, "/opt/my app/hs"},
      {"\"/opt/my app/hs\" x", cmdWord::FolderOnly, "/opt/my app"},
      {"hostsync", cmdWord::FolderOnly, ""},
      {"prog.exe /data/f.txt", cmdWord::Second, "/data/f.txt"},
      {"prog.exe C:\\data\\f.txt", cmdWord::Second, "C:\\data\\f.txt"},
      {"prog.exe 'C:\\my data\\f.txt' /x", cmdWord::Second, "C:\\my data\\f.txt"},
      {"prog.exe /data/f.txt", cmdWord::Second | cmdWord::FolderOnly, "/data"},
      {"prog.exe /FILE:x", cmdWord::Second, ""},
      {"prog.exe data=1", cmdWord::Second, ""},
      {"prog.exe", cmdWord::Second, ""},
  };
  for (const WordCase& c : cases) {
    setLine(c.line);
    uint16_t mark = tempMark();
    EXPECT_EQ(text(cmdProgram(c.flags)), c.word) << c.line << " / " << c.flags;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  // The quoted program is skipped as one word, so the arguments begin at "a" and not at "prog'".
  setLine("'my prog' a  b");
  EXPECT_EQ(text(cmdArguments()), "a b");
  EXPECT_EQ(text(cmdLine()), "'my prog' a b");
  setLine("prog");
  EXPECT_EQ(text(cmdArguments()), "");
}

}  // namespace
