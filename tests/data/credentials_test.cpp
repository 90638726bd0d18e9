// Credential files: file names by option, reading credential texts, the protected password and its key file.
#include "data/credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// A scratch folder that is the current folder and holds the user's
// configuration folder (XDG_CONFIG_HOME), with a log of its own.
class CredentialsTest : public ScratchFolderTest {
 protected:
  // The current folder and XDG_CONFIG_HOME belong to the whole process, so their old values are
  // kept here for TearDown. The base SetUp runs first, because folder_ and path() are used right
  // after it.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadXdg_ = old != nullptr;
    // The text is copied before setenv replaces the variable, because the pointer from getenv need
    // not stay valid after that. hadXdg_ is kept apart so that a variable set to the empty text is
    // not mistaken for one that was unset.
    if (hadXdg_) oldXdg_ = old;
    setenv("XDG_CONFIG_HOME", path("xdg").c_str(), 1);
    setenv("XDG_DATA_HOME", path("old-data").c_str(), 1);
    ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(path("log.txt"))), 0);
  }
  void TearDown() override {
    if (hadXdg_) {
      setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    unsetenv("XDG_DATA_HOME");
    // The process leaves the scratch folder before the base TearDown runs, and a failure here does
    // not stop that cleanup.
    EXPECT_EQ(chdir(cwd_), 0);
    ScratchFolderTest::TearDown();
  }
  std::string keyPath() const { return path("xdg/hostsync/key"); }
  std::string remembered(const std::string& name) const { return path("xdg/hostsync/" + name); }

  // Seals a password under the current user's key, making the key if there is none. The item is
  // copied into a std::string before tempRelease, so tests can hold it after the temporary is
  // gone.
  std::string protect(const std::string& password) {
    uint16_t mark = tempMark();
    std::string item = text(passwordProtect(sref(password)));
    tempRelease(mark);
    return item;
  }
  // The opened password, or "<closed>" when it did not open.
  std::string open(const std::string& item) {
    uint16_t mark = tempMark();
    bool opened = false;
    StrRef clear = passwordOpen(sref(item), &opened);
    // A failed opening still shows the text that came with it, so "<closed:>" proves both that the
    // flag stayed false and that no part of the password was handed back.
    std::string result = opened ? text(clear) : "<closed:" + text(clear) + ">";
    // Exactly one temporary is left whether or not the item opened, so callers can release in the
    // same way in both cases.
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
    return result;
  }

  char cwd_[4096];
  bool hadXdg_ = false;
  std::string oldXdg_;
};

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 drops the
// file type and keeps the permission, set-id and sticky bits. A missing file gives 0, which fails
// the comparisons with 0600 and 0700.
mode_t modeOf(const std::string& file) {
  struct stat info;
  return lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Bits 0x04 and 0x08 choose the name and the others change nothing: 0x06 gives the same name as
// 0x04. With both set, as in 0x0C and 0x1E, the name is empty, which means no file.
TEST(CredentialFileName, ChosenByBits4And8) {
  struct Case {
    uint16_t options;
    const char* name;
  } cases[] = {{0, "sqlusrprm.dat"},
               {0x02, "sqlusrprm.dat"},
               {0x04, "sqladmprm.dat"},
               {0x06, "sqladmprm.dat"},
               {0x08, "slqusrpr2.dat"},
               {0x0C, ""},
               {0x1E, ""}};
  for (const Case& c : cases) EXPECT_EQ(text(credentialFileName(c.options)), c.name) << c.options;
}

TEST_F(CredentialsTest, ProtectedPasswordOpensAndHidesIt) {
  const std::string password = "s3cr'et, \"x\" \xf1";
  std::string item = protect(password);
  ASSERT_EQ(item.rfind("$hs1$", 0), 0u) << item;
  EXPECT_EQ(item.find("s3cr"), std::string::npos);
  // A sealed item has to stand as one item of a credential text, so blanks, commas, quotes and
  // bytes outside printable ASCII may not occur in it, even though this password holds all of
  // them.
  for (char c : item) EXPECT_TRUE(c > ' ' && c < 0x7F && c != ',' && c != '\'' && c != '"') << item;
  EXPECT_NE(protect(password), item);  // a fresh nonce each time
  EXPECT_EQ(open(item), password);
  // A text without the $hs1$ marker counts as a plain password and opens as itself, so credential
  // files with unsealed passwords go on working.
  EXPECT_EQ(open("plain pw"), "plain pw");
  EXPECT_EQ(open(protect("")), "");

  // The key: 32 bytes, the user's alone, in a folder closed to others.
  EXPECT_EQ(std::filesystem::file_size(keyPath()), 32u);
  EXPECT_EQ(modeOf(keyPath()), 0600u);
  EXPECT_EQ(modeOf(path("xdg/hostsync")), 0700u);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(credentialKeyPath()), keyPath());
  // One character over kPasswordMax is refused with an error text instead of being cut.
  EXPECT_CODE(strValid(passwordProtect(sref(std::string(kPasswordMax + 1, 'x')))), rc::BadInputData);
  // The path and the refused password leave one temporary between them; a passwordProtect that
  // fails adds none, as the test of refused key files checks on its own.
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
}

// The key of an older installation (in the data folder) moves to the
// configuration folder, so what it sealed still opens.
TEST_F(CredentialsTest, AnOlderInstallationsKeyIsMovedAndStillOpens) {
  // Sealing first makes the key. The key is then put where the older installation kept it and the
  // whole configuration folder is removed, so the item can open only if passwordOpen itself finds
  // the old key and moves it.
  std::string item = protect("secret");
  std::filesystem::create_directories(path("old-data/hostsync"));
  std::filesystem::rename(keyPath(), path("old-data/hostsync/key"));
  std::filesystem::remove_all(path("xdg"));
  EXPECT_EQ(open(item), "secret");
  EXPECT_FALSE(std::filesystem::exists(path("old-data/hostsync/key")));
  EXPECT_EQ(modeOf(keyPath()), 0600u);
  EXPECT_NE(slurp(path("log.txt")).find("key moved from " + path("old-data/hostsync/key")), std::string::npos);
}

TEST_F(CredentialsTest, ItemsThatDoNotOpenReadAsEmpty) {
  std::string item = protect("secret");
  std::string flipped = item;
  // Swaps one character near the end for another valid base64 letter. The length and the alphabet
  // stay right, so the item is refused for its content and not for its form.
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      "$hs1$",                           // marker alone
      "$hs1$!!!!",                       // not base64
      item.substr(0, item.size() - 8),   // cut short
      flipped,                           // damaged ciphertext
      "$hs1$" + std::string(3000, 'A'),  // longer than any sealed password
  };
  for (const std::string& c : cases) EXPECT_EQ(open(c), "<closed:>") << c;

  // Sealed under another user's key: a new key cannot open it.
  std::filesystem::remove(keyPath());
  // Sealing makes a new key in place of the removed one. That `other` opens while `item` does not
  // shows that the key is the cause, not a broken key folder.
  std::string other = protect("secret");
  EXPECT_EQ(open(item), "<closed:>");
  EXPECT_EQ(open(other), "secret");
  // No key at all: opening never makes one.
  std::filesystem::remove_all(path("xdg"));
  EXPECT_EQ(open(item), "<closed:>");
  EXPECT_FALSE(std::filesystem::exists(path("xdg")));
  EXPECT_NE(slurp(path("log.txt")).find("passwordOpen: the remembered password does not open"),
            std::string::npos);
}

// Each case spoils one thing about a key that has just worked; sealing must then fail with
// PermissionDenied and opening must read as closed. The case of another owner gives the file to id
// 65534, which on Linux needs root or the matching capability.
TEST_F(CredentialsTest, KeyFilesOthersCouldReachAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& folder, const std::string& key);
  } cases[] = {
      {"key open to others", [](const std::string&, const std::string& key) { chmod(key.c_str(), 0644); }},
      {"key of another owner",
       [](const std::string&, const std::string& key) { EXPECT_EQ(chown(key.c_str(), 65534, 65534), 0); }},
      {"key is a link",
       [](const std::string& folder, const std::string& key) {
         // The link leads to the genuine key, whose bytes, owner and mode are unchanged, so the
         // link alone must be the reason for the refusal.
         std::filesystem::rename(key, folder + "/real");
         std::filesystem::create_symlink(folder + "/real", key);
       }},
      {"key of the wrong size",
       [](const std::string&, const std::string& key) { EXPECT_EQ(truncate(key.c_str(), 16), 0); }},
      {"folder open to others",
       [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    // Every case starts from a newly made folder and key, since the damage of the case before
    // would otherwise decide the result. The opening below proves that the key works before it is
    // spoiled.
    std::filesystem::remove_all(path("xdg"));
    std::string item = protect("secret");
    ASSERT_EQ(open(item), "secret");
    c.spoil(path("xdg/hostsync"), keyPath());
    // Clears the last error, so the detail checked below can only come from this case.
    errorRecord(0, 0);
    uint16_t mark = tempMark();
    EXPECT_CODE(strValid(passwordProtect("other"_sr)), rc::PermissionDenied) << c.what;
    EXPECT_EQ(tempMark(), mark);
    EXPECT_NE(text(errorDetailText()).find("xdg/hostsync"), std::string::npos) << c.what;
    EXPECT_EQ(open(item), "<closed:>") << c.what;
    chmod(path("xdg/hostsync").c_str(), 0700);
  }
}

TEST_F(CredentialsTest, CredentialTextsOfAnyShape) {
  struct Case {
    const char* text;
    const char* host;
    const char* database;
    const char* user;
    const char* password;
  } cases[] = {
      {"", "", "", "", ""},
      {"srv,db", "srv", "db", "", ""},
      {"srv,db,ana,pw", "srv", "db", "ana", "pw"},
      {"srv,db,ana,pw,1", "srv", "db", "ana", "pw"},
      {"a,b,c,d,e,f,g,h,i", "a", "b", "c", "d"},
      {"'srv','my db',\"o'neil\",'p,w'", "srv", "my db", "o'neil", "p,w"},
      {"  srv , db ,\tana , ' pw ' \r\n", "srv", "db", "ana", " pw "},
      {"se\xf1or,a\xf1o,jos\xe9,contrase\xf1"
       "a",
       "se\xf1or", "a\xf1o", "jos\xe9",
       "contrase\xf1"
       "a"},
      {"'srv,db,ana,pw", "'srv,db,ana,pw", "", "", ""},  // an unclosed quote holds the rest
      {"'',\"\",'x'y',pw", "", "", "'x'y',pw", ""},      // the stray quote opens a section
  };
  // Blanks, tabs and line ends around an item are dropped, but blanks inside quotes stay: "ana , '
  // pw ' \r\n" gives the user "ana" and the password " pw ". Items after the fourth do not change
  // the four values, and missing ones read as empty.
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    Credentials values;
    ASSERT_CODE(credentialsRead(strFromText(c.text), values), 0);
    // Four temporaries remain whatever the number of items, for the empty text as well as for nine
    // items.
    EXPECT_EQ(tempMark(), mark + 4) << c.text;
    EXPECT_EQ(text(values.host), c.host) << c.text;
    EXPECT_EQ(text(values.database), c.database) << c.text;
    EXPECT_EQ(text(values.user), c.user) << c.text;
    EXPECT_EQ(text(values.password), c.password) << c.text;
    // The flag is also true for a plain or missing password. It turns false for a sealed one that
    // does not open, as checked below.
    EXPECT_TRUE(values.passwordOpened);
    tempRelease(mark);
  }
  uint16_t mark = tempMark();
  Credentials values;
  std::string sealed = "srv,db,ana," + protect("pw") + "\r\n";
  ASSERT_CODE(credentialsRead(sref(sealed), values), 0);
  EXPECT_EQ(text(values.password), "pw");
  // A sealed password that does not open is no failure of the read: the code is 0 and the password
  // is empty. A caller that checks only the code would go on with an empty password, so it must
  // look at passwordOpened.
  ASSERT_CODE(credentialsRead("srv,db,ana,$hs1$AAAA"_sr, values), 0);
  EXPECT_EQ(text(values.password), "");
  EXPECT_FALSE(values.passwordOpened);
  tempRelease(mark);
  // An error text passed in comes back as its own code, so the result of a failed file read can be
  // handed over directly.
  EXPECT_CODE(credentialsRead(strError(rc::FileNotFound), values), rc::FileNotFound);
}

TEST_F(CredentialsTest, CredentialTextQuotesAndMasks) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(credentialsText("srv"_sr, "my,db"_sr, "o'neil"_sr, " pw "_sr)),
            "'srv','my,db',\"o'neil\",' pw '");
  // No single pair of quotes can hold a value with both kinds of quote, so it is split into
  // literals joined by a plus sign: a'b"c becomes "a'b" followed by +'"c'.
  EXPECT_EQ(text(credentialsText("h"_sr, ""_sr, ""_sr, "a'b\"c"_sr)), "'h','','',\"a'b\"+'\"c'");
  // Every value comes back as it was given, whatever quotes and commas it holds.
  Credentials values;
  // The password holds the characters '+" itself, the same sequence that joins two literals, so
  // the reader must not take quoted text for a join.
  ASSERT_CODE(credentialsRead(credentialsText("'h'"_sr, "d,b"_sr, " \"u"_sr, "a'b\"c,'+\""_sr), values), 0);
  EXPECT_EQ(text(values.host), "'h'");
  EXPECT_EQ(text(values.database), "d,b");
  EXPECT_EQ(text(values.user), " \"u");
  EXPECT_EQ(text(values.password), "a'b\"c,'+\"");
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"'h','d','u','secret'", "'h','d','u','********'"},
      {"h,d,u,secret,1", "h,d,u,'********',1"},
      {"'h','d','u',''", "'h','d','u',''"},
      {"h,d", "h,d"},
  };
  // Only the fourth item is masked, and a fifth one is kept. The mask has eight stars for the six
  // letters of "secret", so it does not tell the length. An empty password stays empty, and a text
  // without a fourth item is unchanged.
  for (const Case& c : cases) EXPECT_EQ(text(credentialsMasked(strFromText(c.text))), c.masked);
  tempRelease(mark);
}

TEST_F(CredentialsTest, RememberWritesFourItemsWithThePasswordSealed) {
  uint16_t mark = tempMark();
  ASSERT_CODE(credentialsRemember("srv, 'my db' ,ana,secret,1"_sr, 0), 0);
  std::string written = slurp(remembered("sqlusrprm.dat"));
  EXPECT_FALSE(std::filesystem::exists("sqlusrprm.dat"));  // never the working folder
  EXPECT_EQ(modeOf(remembered("sqlusrprm.dat")), 0600u);
  EXPECT_EQ(written.find("secret"), std::string::npos);
  // The items are written anew and not copied: blanks around them go, each gets quotes, and the
  // fifth item, 1, is left out.
  EXPECT_EQ(written.rfind("'srv','my db','ana','$hs1$", 0), 0u) << written;
  EXPECT_EQ(written.find(",1"), std::string::npos);
  Credentials values;
  ASSERT_CODE(credentialsRead(sref(written), values), 0);
  EXPECT_EQ(text(values.password), "secret");
  tempRelease(mark);

  ASSERT_CODE(credentialsRemember("srv,db,adm,pw"_sr, 0x04), 0);
  EXPECT_TRUE(std::filesystem::exists(remembered("sqladmprm.dat")));
  ASSERT_CODE(credentialsRemember("srv,db,two,pw"_sr, 0x08), 0);
  EXPECT_TRUE(std::filesystem::exists(remembered("slqusrpr2.dat")));
  // Both file bits give an empty file name, and the call still returns 0. The empty password in
  // the next call is written as '' and not sealed.
  ASSERT_CODE(credentialsRemember("srv,db,none,pw"_sr, 0x0C), 0);
  ASSERT_CODE(credentialsRemember("srv,db,ana,"_sr, 0), 0);
  EXPECT_EQ(slurp(remembered("sqlusrprm.dat")), "'srv','db','ana',''");

  // Failures leave the file as it was.
  ASSERT_CODE(credentialsRemember("srv,db,ana,secret"_sr, 0), 0);
  std::string before = slurp(remembered("sqlusrprm.dat"));
  // Reading this text would succeed with an empty password. Remembering must refuse it, or a file
  // with a working password would be replaced by one without.
  EXPECT_CODE(credentialsRemember("srv,db,ana,$hs1$AAAA"_sr, 0), rc::BadInputData);
  // Group access to the folder makes its key unacceptable, so the new password cannot be sealed
  // and nothing may be written.
  chmod(path("xdg/hostsync").c_str(), 0750);
  EXPECT_CODE(credentialsRemember("srv,db,ana,new"_sr, 0), rc::PermissionDenied);
  chmod(path("xdg/hostsync").c_str(), 0700);
  EXPECT_EQ(slurp(remembered("sqlusrprm.dat")), before);
  std::filesystem::remove(remembered("slqusrpr2.dat"));
  // A folder standing where the file should go makes the write fail whatever rights the test runs
  // with.
  std::filesystem::create_directory(remembered("slqusrpr2.dat"));
  errorRecord(0, 0);
  EXPECT_CODE(credentialsRemember("srv,db,ana,pw"_sr, 0x08), rc::FileIo);
  EXPECT_NE(text(errorDetailText()).find("slqusrpr2.dat"), std::string::npos);
  EXPECT_EQ(tempMark(), mark);
}

}  // namespace
