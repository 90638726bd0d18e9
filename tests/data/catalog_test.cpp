// Table structures from the catalog: tables, columns and indexes as numbered files, fields and keys.
#include "data/catalog.h"

#include "core/errors.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "lang/variables.h"

namespace {

class CatalogTest : public PgTest {};

struct Expected {
  const char* name;
  char type;
  uint16_t width;
};

void expectFields(uint16_t file, std::initializer_list<Expected> expected) {
  ASSERT_EQ(fieldCount(file), expected.size());
  uint16_t n = 1;
  uint16_t offset = 0;
  for (const Expected& e : expected) {
    FieldInfo info = fieldInfo(file, n);
    EXPECT_EQ(text(info.name), e.name);
    EXPECT_EQ(info.type, e.type) << e.name;
    EXPECT_EQ(info.width, e.width) << e.name;
    EXPECT_EQ(info.offset, offset) << e.name;
    offset = static_cast<uint16_t>(offset + info.width);
    ++n;
  }
}

std::vector<std::string> keyFieldNames(uint16_t file, uint16_t key) {
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(file, key, fields);
  std::vector<std::string> names;
  for (uint16_t i = 0; i < count; ++i) names.push_back(text(fieldInfo(file, fields[i]).name));
  return names;
}

TEST_F(CatalogTest, ColumnTypesMapToFieldTypesAndWidths) {
  exec(
      "CREATE TABLE \"Clients\" (amount numeric(10,2), code integer, born date, \"FECHA\" varchar(30), "
      "notes text, \"DATE.x\" char(8), flag boolean, id uuid, data jsonb, big bigint, ratio double "
      "precision, "
      "name varchar(20));"
      "CREATE INDEX clients_code ON \"Clients\" (code, \"FECHA\" DESC);");
  sysIntSet(sysvar::Trace, 32);
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  EXPECT_NE(logText().find("_loadSqlStruct_fields Ends: Clients\r\n"), std::string::npos) << logText();
  ASSERT_EQ(numFileCount(), 1);
  EXPECT_EQ(text(fileName(1)), "Clients");
  expectFields(1, {{"amount", '2', 11},
                   {"code", 'N', 32},
                   {"born", 'D', 8},
                   {"FECHA", 'D', 30},
                   {"notes", 'A', 0},
                   {"DATE.x", 'D', 8},
                   {"flag", 'A', 0},
                   {"id", 'A', 0},
                   {"data", 'A', 0},
                   {"big", 'N', 64},
                   {"ratio", 'N', 53},
                   {"name", 'A', 20}});
  ASSERT_EQ(keyCount(1), 1);
  EXPECT_EQ(keyFieldNames(1, 1), (std::vector<std::string>{"code", "FECHA"}));
  EXPECT_EQ(hookLines, (std::vector<std::string>{"Clients=1"}));
  EXPECT_TRUE(sysBit(sysvar::AuxStat, 8));
}

TEST_F(CatalogTest, IndexesBecomeKeysAndTablesWithoutIndexGetTheDefaultKey) {
  exec(
      "CREATE TABLE \"Books\" (code varchar(6), \"Year\" integer, title varchar(40), PRIMARY KEY (code));"
      "CREATE UNIQUE INDEX books_code_year ON \"Books\" (code, \"Year\" DESC);"
      "CREATE TABLE plain (n_doc integer, \"N_LINE\" integer, body text);"
      "CREATE TABLE \"we\"\"ird name\" (\"a b\" integer, \"Qu\"\"ote\" varchar(3));"
      "CREATE INDEX odd ON \"we\"\"ird name\" (\"Qu\"\"ote\", \"a b\");");
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  ASSERT_EQ(numFileCount(), 3);
  uint16_t books = fileNumber("Books"_sr), plain = fileNumber("plain"_sr),
           weird = fileNumber("we\"ird name"_sr);
  ASSERT_NE(books, 0);
  ASSERT_NE(plain, 0);
  ASSERT_NE(weird, 0);
  ASSERT_EQ(keyCount(books), 2);
  std::vector<std::vector<std::string>> keys = {keyFieldNames(books, 1), keyFieldNames(books, 2)};
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::vector<std::string>{"code", "Year"}), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::vector<std::string>{"code"}), keys.end());
  ASSERT_EQ(keyCount(plain), 1);
  EXPECT_EQ(keyFieldNames(plain, 1), (std::vector<std::string>{"n_doc"}));
  EXPECT_EQ(keyWidth(plain, 1, 0), 64);  // up to the end of N_LINE
  EXPECT_EQ(keyFieldNames(weird, 1), (std::vector<std::string>{"Qu\"ote", "a b"}));
  // Names that are not plain names of the language get no variable.
  std::sort(hookLines.begin(), hookLines.end());
  EXPECT_EQ(hookLines.size(), 2u);
  for (const std::string& line : hookLines)
    EXPECT_TRUE(line.rfind("Books=", 0) == 0 || line.rfind("plain=", 0) == 0) << line;
}

TEST_F(CatalogTest, AnIndexOverAnExpressionStopsTheLoadWith163) {
  exec("CREATE TABLE e (name varchar(10)); CREATE INDEX e_lower ON e (lower(name));");
  EXPECT_CODE(connect(sqlOpt::LoadColumns), rc::BadInputData);
  EXPECT_NE(text(errorDetailText()).find("lower("), std::string::npos) << text(errorDetailText());
  EXPECT_EQ(numFileCount(), 1);
}

TEST_F(CatalogTest, FortyTablesGiveTwentyNineFiles) {
  std::string sql;
  for (int i = 1; i <= 40; ++i) sql += "CREATE TABLE t" + std::to_string(i) + " (id integer);";
  exec(sql);
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  EXPECT_EQ(numFileCount(), 29);
  EXPECT_EQ(hookLines.size(), 29u);
  EXPECT_EQ(hookLines.back().substr(hookLines.back().find('=')), "=29");
  EXPECT_EQ(errorLast().code, 0);
  for (uint16_t f = 1; f <= 29; ++f) EXPECT_EQ(keyCount(f), 1) << f;
}

TEST_F(CatalogTest, OnlyTheTablesOfPublicAndOnlyOnceFilesExist) {
  exec(
      "CREATE TABLE hosts (name varchar(20), address varchar(15));"
      "CREATE SCHEMA other; CREATE TABLE other.hosts (secret integer);");
  ASSERT_CODE(connect(sqlOpt::LoadTables), 0);  // declared without fields
  ASSERT_EQ(numFileCount(), 1);
  EXPECT_EQ(fieldCount(1), 0);
  sqlCloseAll();
  numFilesReset();
  ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
  expectFields(1, {{"name", 'A', 20}, {"address", 'A', 15}});
  // A connection while files exist loads nothing more.
  ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
  EXPECT_EQ(numFileCount(), 1);
  // Without a database name no structure can be loaded.
  sqlCloseAll();
  numFilesReset();
  std::string h = host(), u = user();
  EXPECT_CODE(sqlConnect(sref(h), ""_sr, sref(u), ""_sr, sqlOpt::LoadColumns, nullptr), rc::LoadStrError);
}

TEST_F(CatalogTest, TheTableListNamesEveryPublicTable) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(sqlTableList()), "");  // no connection
  exec("CREATE TABLE alpha (a integer); CREATE TABLE \"Be ta\" (b integer);");
  ASSERT_CODE(connect(), 0);
  std::string list = text(sqlTableList());
  EXPECT_TRUE(list == "alpha,Be ta" || list == "Be ta,alpha") << list;
  tempRelease(mark);
}

TEST_F(CatalogTest, AFailingHookLineStopsTheLoad) {
  exec("CREATE TABLE a1 (x integer); CREATE TABLE a2 (x integer);");
  auto failing = [](StrRef) -> RunCode { return rc::SyntaxError; };
  EXPECT_CODE(connect(sqlOpt::LoadColumns, failing), rc::SyntaxError);
  EXPECT_EQ(numFileCount(), 1);
}

}  // namespace
