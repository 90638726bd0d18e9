// Literals and identifiers: texts and names reach the server unchanged and cannot change a statement.
#include "data/sqlvalue.h"

#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "support/pg_fixture.h"
#include "data/sqlerror.h"

namespace {

// Checks how text values, names and server messages are made fit for SQL, first as bare strings
// and then inside statements sent to a real server. The quoting calls leave their result on the
// temp stack, so the tests copy it into a std::string before releasing to the mark they took.
// Stored values are read back over the system's Latin-1 connection and as a UTF-8 client sees
// them.
class SqlValueTest : public PgTest {};
class SqlQuote : public RuntimeTest {};

std::string quoted(StrRef s) {
  uint16_t mark = tempMark();
  std::string q = text(sqlQuoteText(s));
  tempRelease(mark);
  return q;
}

std::string ident(StrRef s) {
  uint16_t mark = tempMark();
  std::string q = text(sqlQuoteIdent(s));
  tempRelease(mark);
  return q;
}

TEST_F(SqlQuote, LiteralForms) {
  struct Case {
    StrRef value;
    const char* expected;
  } cases[] = {
      {"abc"_sr, "'abc'"},
      {""_sr, "''"},
      {"O'Brien"_sr, "E'O\\x27Brien'"},
      {"say \"hi\""_sr, "E'say \\x22hi\\x22'"},
      {"back\\0slash"_sr, "'back\\0slash'"},  // plain: a backslash is an ordinary byte
      {"it's\\"_sr, "E'it\\x27s\\\\'"},       // the closing quote stays a closing quote
      {"\xf1"
       "and\xfa"_sr,
       "'\xf1"
       "and\xfa'"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.value), c.expected) << text(c.value);
  // The explicit length 3 keeps the zero byte inside the value. PostgreSQL text cannot hold one,
  // so code 163 comes back instead of a literal.
  const char zero[] = "a\0b";
  EXPECT_EQ(quoted(StrRef{zero, 3}), "<code 163>");
  // A value that is already an error keeps its own code and is not quoted.
  EXPECT_EQ(quoted(strError(145)), "<code 145>");
}

TEST_F(SqlQuote, IdentifierForms) {
  EXPECT_EQ(ident("hosts"_sr), "\"hosts\"");
  EXPECT_EQ(ident("My \"odd\" Table"_sr), "\"My \"\"odd\"\" Table\"");
  // PostgreSQL has no zero-length identifier, so this fails where an empty text gives ''.
  EXPECT_EQ(ident(""_sr), "<code 163>");
}

TEST_F(SqlQuote, ServerTextsBecomeLatin1WithoutLineEnds) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(sqlServerText("Se\xc3\xb1or \xc2\xbf\r\n")), "Se\xf1or \xbf");
  EXPECT_EQ(text(sqlServerText(nullptr)), "");
  tempRelease(mark);
}

// Each value stored with its literal through the system comes back byte for
// byte, both through the system and as the right characters to a UTF-8 client.
TEST_F(SqlValueTest, TextsRoundTripUnchanged) {
  exec("CREATE TABLE v (id integer, t text);");
  ASSERT_CODE(connect(), 0);
  struct Case {
    StrRef value;
    const char* utf8;
  } cases[] = {
      {"plain"_sr, "plain"},
      {"O'Brien"_sr, "O'Brien"},
      {"a\\0b"_sr, "a\\0b"},
      {"\\0"_sr, "\\0"},
      {"q\"'\\0\\"_sr, "q\"'\\0\\"},
      {"end\\"_sr, "end\\"},
      {"x'); DROP TABLE v; --"_sr, "x'); DROP TABLE v; --"},
      {"Mu\xf1oz \xe0 \xff"_sr, "Mu\u00f1oz \u00e0 \u00ff"},
  };
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    uint16_t mark = tempMark();
    std::string insert =
        "INSERT INTO v VALUES (" + std::to_string(id) + ", " + text(sqlQuoteText(c.value)) + ");";
    ASSERT_CODE(sqlRun(sref(insert)), 0) << insert;
    std::string select = "SELECT t FROM v WHERE id = " + std::to_string(id) + ";";
    ASSERT_CODE(sqlRun(sref(select)), 0);
    EXPECT_EQ(text(sqlValue(0, 0, kCurrentSlot)), text(c.value));
    tempRelease(mark);
    EXPECT_EQ(scalar("SELECT t FROM v WHERE id = " + std::to_string(id)), c.utf8);
  }
  // Eight values must give eight rows: the DROP TABLE text was stored as data.
  EXPECT_EQ(scalar("SELECT count(*) FROM v"), std::to_string(id));
}

TEST_F(SqlValueTest, OddNamesStayTheirOwnIdentifiers) {
  ASSERT_CODE(connect(), 0);
  StrRef names[] = {"My Table"_sr, "we\"ird"_sr, "A\xf1o"_sr, "x\"; DROP TABLE y; --"_sr, "UPPER"_sr};
  for (StrRef name : names) {
    uint16_t mark = tempMark();
    std::string id = text(sqlQuoteIdent(name));
    // The name serves as table and as column, so its quoting must hold in both places.
    std::string create = "CREATE TABLE " + id + " (" + id + " integer);";
    ASSERT_CODE(sqlRun(sref(create)), 0) << create;
    std::string select = "SELECT count(" + id + ") FROM " + id + ";";
    EXPECT_CODE(sqlRun(sref(select)), 0) << select;
    tempRelease(mark);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "5");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE tablename = 'A\u00f1o'"), "1");
}

}  // namespace
