// Texts between the system and the server: UTF-8 read as Latin-1 value by value, Latin-1 sent as UTF-8.
#include "data/encoding.h"

#include <cstring>

#include "core/errors.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

class Encoding : public RuntimeTest {};

std::string latin1(const std::string& utf8) {
  uint16_t mark = tempMark();
  StrRef s = latin1FromUtf8(utf8.data(), static_cast<uint32_t>(utf8.size()));
  std::string out = strValid(s) ? codeName(strValid(s)) : text(s);
  tempRelease(mark);
  return out;
}

TEST_F(Encoding, Utf8BecomesLatin1WithOneReplacementByteACharacter) {
  struct Case {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xc3\xa9 \xc2\xa0\xc3\xbf", "caf\xe9 \xa0\xff"},  // the whole Latin range
      {"5 \xe2\x82\xac", "5 ?"},                             // U+20AC, three bytes
      {"a\xf0\x9f\x98\x80z", "a?z"},                         // beyond the plane, four bytes
      {"\xc0\xa9|\xe0\x80\xaf|\xed\xa0\x80", "??|???|???"},  // overlong and surrogate forms: byte by byte
      {"cut \xc3", "cut ?"},                                 // a sequence the value ends inside
      {"\xe9t\xe9", "?t?"},                                  // Latin-1 bytes are not UTF-8
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(latin1(c.utf8), c.expected) << c.utf8;
  // A value that Latin-1 makes shorter fits even when its UTF-8 does not.
  std::string wide;
  for (int i = 0; i < 40000; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(latin1(wide), std::string(40000, '\xe9'));
  EXPECT_EQ(latin1(std::string(70000, 'x')), codeName(rc::StringTooLong));
}

TEST_F(Encoding, Latin1IsSentAsUtf8EvenPastTheStackStringLength) {
  RunCode code = 0;
  uint16_t mark = tempMark();
  EXPECT_STREQ(utf8Z("a\xe9\xff z"_sr, code), "a\xc3\xa9\xc3\xbf z");
  EXPECT_CODE(code, 0);
  std::string big(0xFFFF, '\xf1');
  const char* wide = utf8Z(sref(big), code);
  EXPECT_CODE(code, 0);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::strlen(wide), 2u * 0xFFFF);
  EXPECT_EQ(std::string(wide, 4), "\xc3\xb1\xc3\xb1");
  EXPECT_EQ(utf8Z(strError(rc::OutOfMemory), code), nullptr);
  EXPECT_CODE(code, rc::OutOfMemory);
  tempRelease(mark);
}

}  // namespace
