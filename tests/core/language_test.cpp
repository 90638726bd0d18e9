// Language texts and label translation: lookups in the language text, the label dictionary and index tables.
#include "core/language.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/lists.h"
#include "core/strsearch.h"
#include "core/tempstack.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A label dictionary (it must outlive its registration): entries "key" 0x01
// "value" separated by newlines,
// indexed in key order.
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Dictionary {
  std::string text;
  std::vector<IndexEntry> entries;

  explicit Dictionary(Pairs pairs) {
    std::sort(pairs.begin(), pairs.end());
    text = "\n";
    for (const auto& [key, value] : pairs) {
      entries.push_back(IndexEntry{static_cast<uint16_t>(text.size()),
                                   indexLengths(static_cast<uint8_t>(key.size()), static_cast<uint8_t>(value.size()))});
      text += key + '\x01' + value + '\n';
    }
  }
};

class LanguageTest : public RuntimeTest {
 protected:
  void TearDown() override {
    indexUnregisterAll();
    RuntimeTest::TearDown();
  }
  void installDictionary(const Dictionary& d) {
    ASSERT_EQ(listSet(list::Language, lang9::LabelDictionary, sref(d.text)), 0);
    ASSERT_EQ(indexRegister(kLabelIndex, d.entries.data(), static_cast<uint16_t>(d.entries.size())), 0);
  }
  std::string label(const std::string& s) {
    uint16_t mark = tempMark();
    std::string result = text(labelText(sref(s)));
    EXPECT_EQ(tempMark(), result.rfind("<code", 0) == 0 ? mark : mark + 1);
    tempRelease(mark);
    return result;
  }
};

TEST_F(LanguageTest, LookupNeedsALanguageText) {
  EXPECT_CODE(strValid(langLookup("0005"_sr)), rc::UndefWarning);
  ASSERT_EQ(listSet(list::Language, lang9::LanguageText, "x"_sr), 0);  // one byte is not a language text
  EXPECT_CODE(strValid(langLookup("0005"_sr)), rc::UndefWarning);
}

TEST_F(LanguageTest, LookupFindsRecordsAfterAZeroByte) {
  static const char kText[] = "\0" "0005 Hecho\0" "0009\tFallo \0" "0012 x0005 no\0" "0020";
  std::string language(kText, sizeof kText - 1);
  ASSERT_EQ(listSet(list::Language, lang9::LanguageText, sref(language)), 0);
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"0005", "Hecho"},
      {"0009", "Fallo "},  // any separator byte, text kept as it stands
      {"0012", "x0005 no"},
      {"0006", ""},         // missing
      {"0020", ""},         // a code at the very end has no text
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(langLookup(strFromText(c.code))), c.expected) << c.code;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
}

TEST_F(LanguageTest, LabelsStayAsWrittenWithoutADictionary) {
  for (const char* s : {"_NOMBRE", "__X", "Nombre:", "_AB", "", "  _Cliente"}) EXPECT_EQ(label(s), s);
  ASSERT_EQ(listSet(list::Language, lang9::LabelDictionary, "x"_sr), 0);
  EXPECT_EQ(label("_NOMBRE"), "_NOMBRE");
}

TEST_F(LanguageTest, LabelsTranslateWordByWordWithTheirCase) {
  Dictionary d(Pairs{{"_nombre", "nombre"},
                     {"_cliente", "cliente"},
                     {"_cp", "c.p."},
                     {"_x", "equis"},
                     {"_fecha", "Fecha alta"},
                     {"_blank", " primero"}});
  installDictionary(d);
  struct Case {
    const char* label;
    const char* expected;
  } cases[] = {
      {"_NOMBRE", "NOMBRE"},      // capital second letter: all capitals
      {"_Nombre", "Nombre"},      // capitalised
      {"_nombre", "nombre"},      // lower case leaves the value
      {"_CP:", "C.P.:"},
      {"_X_", "_X_"},             // three bytes: not a label
      {"_X_: ", "EQUIS: "},       // one letter: all capitals
      {"  _Nombre:", "  Nombre:"},
      {"_Nombre :", "Nombre :"},  // trailing blanks, dots and colons stay
      {"_Cliente_/_Nombre_:", "Cliente/Nombre:"},
      {"_Cliente_ _NOMBRE", "Cliente NOMBRE"},
      {"_Fecha", "Fecha alta"},   // a value that begins below "a" keeps its case
      {"_Blank", " Primero"},     // the first non-blank byte is capitalised
      {"_Nombre......", "Nombre......."},    // dot leader padded to the label's length
      {"_Cliente_/_Nombre.....", "Cliente/Nombre........"},
      {"_APELLIDO", " APELLIDO"},             // no translation: readable
      {"_Cliente_/_Apellido", " Cliente / Apellido"},
      {"_X__Y", "_X__Y"},                     // untranslated with "__": unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(label(c.label), c.expected) << c.label;
}

TEST_F(LanguageTest, UntranslatedLabelIsLogged) {
  char pattern[] = "/tmp/hs-lang-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string logFile = std::string(pattern) + "/log.txt";
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(logFile)), 0);
  Dictionary d(Pairs{{"_cliente", "cliente"}});
  installDictionary(d);

  ASSERT_EQ(sysIntSet(sysvar::Trace, 0), 0);
  EXPECT_EQ(label("_NOMBRE"), " NOMBRE");
  EXPECT_FALSE(fs::exists(logFile));

  ASSERT_EQ(sysIntSet(sysvar::Trace, 1), 0);  // errors: the failure counts as code 127
  EXPECT_EQ(label("_NOMBRE"), " NOMBRE");
  std::ifstream in(logFile, std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(logged.find("LangResText: _NOMBRE"), std::string::npos) << logged;
  fs::remove_all(pattern);
}

TEST_F(LanguageTest, IndexLookupByHalving) {
  Dictionary d(Pairs{{"b", "2"}, {"a", "1"}, {"ab", "12"}, {"c", ""}, {"\xe9t\xe9", "summer"}});
  StrRef t = sref(d.text);
  EXPECT_CODE(strValid(indexLookup(7, t, "a"_sr)), rc::BadInputData);  // no such table
  ASSERT_EQ(indexRegister(7, d.entries.data(), static_cast<uint16_t>(d.entries.size())), 0);
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {{"a", "1"}, {"ab", "12"}, {"b", "2"}, {"c", ""}, {"\xe9t\xe9", "summer"}};
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(indexLookup(7, t, strFromText(c.key))), c.expected) << c.key;
    tempRelease(mark);
  }
  for (const char* missing : {"", "aa", "d", "\xff"}) {
    EXPECT_CODE(strValid(indexLookup(7, t, strFromText(missing))), rc::BadInputData) << missing;
  }
  EXPECT_NE(indexPosition(7), kNotFound);

  // An entry that points past the text is refused, never read.
  IndexEntry broken[] = {{static_cast<uint16_t>(t.len - 1), indexLengths(5, 5)}};
  ASSERT_EQ(indexRegister(7, broken, 1), 0);
  EXPECT_CODE(strValid(indexLookup(7, t, "a"_sr)), rc::BadInputData);
  ASSERT_EQ(indexRegister(7, nullptr, 0), 0);
  EXPECT_CODE(strValid(indexLookup(7, t, "a"_sr)), rc::BadInputData);
}

TEST_F(LanguageTest, AtMostFourIndexTables) {
  IndexEntry none[1] = {};
  for (uint8_t n = 1; n <= 4; ++n) ASSERT_EQ(indexRegister(n, none, 0), 0);
  EXPECT_CODE(indexRegister(5, none, 0), rc::BadInputData);
  EXPECT_EQ(indexRegister(4, none, 0), 0);  // replacing is fine
}

TEST_F(LanguageTest, CaseStyleOfAWord) {
  struct Case {
    const char* word;
    uint16_t style;
  } cases[] = {{"_nombre", 0}, {"_Nombre", 1}, {"_NOMBRE", 3}, {"_N", 3}, {"__Ab", 1}, {"_N2", 1}, {"___", 0}};
  for (const Case& c : cases) EXPECT_EQ(labelCase(strFromText(c.word)), c.style) << c.word;
}

}  // namespace
