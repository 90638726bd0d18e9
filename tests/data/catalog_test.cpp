// Table structures from the catalog: tables, columns and indexes as numbered files, fields and keys.
#include "data/catalog.h"

#include "core/errors.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "lang/variables.h"

namespace {

// Checks how connecting with a load option turns the public tables, columns and indexes of a
// PostgreSQL database into numbered files, fields and keys. Tests create their tables through exec
// before they connect, because the structure is read during the connect and is not refreshed while
// files exist. Afterwards they read files, fields and keys back by number. Where recordHookLine is
// passed, hookLines holds one "name=number" text per call, and the log and errorLast show what was
// left out without failing the login.
class CatalogTest : public PgTest {};

struct Expected {
  const char* name;
  char type;
  uint16_t width;
};

// Numbers the fields from 1 and adds up the widths, so each offset must equal the sum of the
// widths before it. In Clients, amount is 11 wide and code 32, so code must start at 11 and born
// at 43. A wrong count ends only this helper; the calling test goes on.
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

// keyFields fills the buffer with field numbers and returns how many it wrote; each number is then
// turned into a name. Segment order is kept, so comparing the vectors also checks the order of the
// key.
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
  // The mask has to be set before the connect, since the log line checked below is written during
  // the load.
  sysIntSet(sysvar::Trace, 32);
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  EXPECT_NE(logText().find("_loadSqlStruct_fields Ends: Clients\r\n"), std::string::npos) << logText();
  ASSERT_EQ(numFileCount(), 1);
  EXPECT_EQ(text(fileName(1)), "Clients");
  // The number widths are not text lengths: 32, 64 and 53 are the binary precisions of integer,
  // bigint and double precision, while numeric(10,2) gets ten digits plus the point. FECHA and
  // DATE.x are character columns yet expected as 'D' with their declared widths, whereas name
  // stays 'A'; what sets them apart is the column name, not the type.
  expectFields(1, {{"amount", '2', 11},
                   {"code", 'N', 32},
                   {"born", 'D', 8},
                   {"FECHA", 'D', 30},
                   {"notes", 'A', 255},
                   {"DATE.x", 'D', 8},
                   {"flag", 'L', 1},
                   {"id", 'A', 36},
                   {"data", 'A', 255},
                   {"big", 'N', 64},
                   {"ratio", 'N', 53},
                   {"name", 'A', 20}});
  ASSERT_EQ(keyCount(1), 1);
  // The DESC of the second index column leaves no trace in the list of key fields.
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
  // File numbers are looked up by name, so the test does not depend on the order of loading. Zero
  // means that no such file exists, hence the checks before the numbers are used. A doubled quote
  // in the SQL is one quote in the stored name.
  uint16_t books = fileNumber("Books"_sr), plain = fileNumber("plain"_sr),
           weird = fileNumber("we\"ird name"_sr);
  ASSERT_NE(books, 0);
  ASSERT_NE(plain, 0);
  ASSERT_NE(weird, 0);
  ASSERT_EQ(keyCount(books), 2);
  // Which index becomes key 1 is left open, so both keys are gathered and each expected one is
  // searched for.
  std::vector<std::vector<std::string>> keys = {keyFieldNames(books, 1), keyFieldNames(books, 2)};
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::vector<std::string>{"code", "Year"}), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::vector<std::string>{"code"}), keys.end());
  // Without any index the file still gets one key. It names n_doc alone, but its width is 32 + 32
  // = 64, so it covers both leading integers and stops before body.
  ASSERT_EQ(keyCount(plain), 1);
  EXPECT_EQ(keyFieldNames(plain, 1), (std::vector<std::string>{"n_doc"}));
  EXPECT_EQ(keyWidth(plain, 1, 0), 64);  // up to the end of N_LINE
  EXPECT_EQ(keyFieldNames(weird, 1), (std::vector<std::string>{"Qu\"ote", "a b"}));
  // Names that are not plain names of the language get no variable.
  std::sort(hookLines.begin(), hookLines.end());
  // Three files give only two lines: the table with a quote and a space in its name is a file but
  // is not passed to the hook.
  EXPECT_EQ(hookLines.size(), 2u);
  for (const std::string& line : hookLines)
    EXPECT_TRUE(line.rfind("Books=", 0) == 0 || line.rfind("plain=", 0) == 0) << line;
}

// Every column type has a kind and a width: unbounded texts the installation's
// text width, the rest as wide as their longest text.
TEST_F(CatalogTest, EveryColumnTypeGetsAKindAndAWidth) {
  exec(
      "CREATE DOMAIN code5 AS varchar(5) NOT NULL;"
      "CREATE TABLE kinds (t text, vc varchar, bp char(3), nm name, ip inet, net cidr, mac macaddr,"
      " mac8 macaddr8, u uuid, js json, jb jsonb, arr integer[], words text[], ts tsvector, x xml,"
      " money money, bytes bytea, pt point, iv interval, stamp timestamp, stampz timestamptz, tm time,"
      " tmz timetz, num numeric, num3 numeric(3), numneg numeric(3,-2), flag boolean, small smallint,"
      " f4 real, dom code5, pending int4range);");
  ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
  ASSERT_EQ(numFileCount(), 1);
  // Several widths can be added up: a timestamp has 26 characters down to microseconds plus " BC",
  // giving 29, and a zone offset with seconds adds 9, giving 38; time goes from 15 to 24 the same
  // way. numeric(3,-2) needs three digits and two zeros, so 5.
  expectFields(1, {{"t", 'A', 255},     {"vc", 'A', 255},    {"bp", 'A', 3},       {"nm", 'A', 63},
                   {"ip", 'A', 49},     {"net", 'A', 49},    {"mac", 'A', 17},     {"mac8", 'A', 23},
                   {"u", 'A', 36},      {"js", 'A', 255},    {"jb", 'A', 255},     {"arr", 'A', 255},
                   {"words", 'A', 255}, {"ts", 'A', 255},    {"x", 'A', 255},      {"money", 'A', 255},
                   {"bytes", 'A', 255}, {"pt", 'A', 255},    {"iv", 'A', 255},     {"stamp", 'A', 29},
                   {"stampz", 'A', 38}, {"tm", 'A', 15},     {"tmz", 'A', 24},     {"num", '2', 19},
                   {"num3", 'N', 3},    {"numneg", 'N', 5},  {"flag", 'L', 1},     {"small", 'N', 16},
                   {"f4", 'N', 24},     {"dom", 'A', 5},     {"pending", 'A', 255}});
  // NOT NULL comes from the column or its domain.
  EXPECT_TRUE(fieldInfo(1, 30).flags & fieldFlag::NotNull);
  // Field 1 is the plain text column t. Field 30, checked just above, is dom, whose NOT NULL
  // stands in the domain code5 and not in the table.
  EXPECT_FALSE(fieldInfo(1, 1).flags & fieldFlag::NotNull);
}

// What cannot be mapped is left out with a log line; the login goes on.
TEST_F(CatalogTest, AWideTableAndAnExpressionIndexAreLeftOutAndTheLoginGoesOn) {
  exec(
      "CREATE TABLE wide (a varchar(10000), b varchar(10000), c varchar(10000), d varchar(10000),"
      " e varchar(10000));"
      "CREATE TABLE odd (v tsvector, j jsonb, a integer[], name varchar(10));"
      "CREATE INDEX odd_lower ON odd (lower(name)); CREATE INDEX odd_name ON odd (name);"
      "CREATE TABLE empty ();"
      "CREATE TABLE hosts (name text PRIMARY KEY, address inet NOT NULL);");
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  // Tables that are left out use up no number, so the two remaining ones are 1 and 2 without a
  // gap.
  EXPECT_EQ(hookLines, (std::vector<std::string>{"odd=1", "hosts=2"}));
  EXPECT_EQ(fileNumber("wide"_sr), 0);
  EXPECT_EQ(fileNumber("empty"_sr), 0);
  std::string log = logText();
  EXPECT_NE(log.find("Table wide left out of the numbered files: its record of 50000 characters passes 32767"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Table empty left out"), std::string::npos) << log;
  EXPECT_NE(log.find("Index left out of the keys of odd: CREATE INDEX odd_lower"), std::string::npos) << log;
  ASSERT_EQ(keyCount(1), 1);
  EXPECT_EQ(keyFieldNames(1, 1), (std::vector<std::string>{"name"}));
  // The index on odd is neither unique nor on a NOT NULL column; the primary key of hosts is both.
  EXPECT_FALSE(keyUniqueNotNull(1, 1));
  EXPECT_TRUE(keyUniqueNotNull(2, 1));
  EXPECT_EQ(errorLast().code, 0);
}

// A table the user may not read is still a file; its first read names the cause.
TEST_F(CatalogTest, ATableWithoutSelectRightSaysPermissionDeniedWithItsName) {
  // Roles belong to the whole server and not to one database, so the process id keeps simultaneous
  // runs apart.
  std::string role = "reader_" + std::to_string(getpid());
  PQclear(PQexec(admin, ("CREATE ROLE " + role + " LOGIN").c_str()));
  exec("CREATE TABLE hosts (name text PRIMARY KEY, address inet NOT NULL); CREATE TABLE open (n integer);"
       "GRANT SELECT ON open TO " + role + ";");
  std::string h = host();
  RunCode login = sqlConnect(sref(h), sref(database), sref(role), ""_sr, sqlOpt::LoadColumns, nullptr);
  uint16_t hosts = fileNumber("hosts"_sr);
  // Each step runs only if the one before succeeded, and the first failure is carried into read.
  // Nothing is asserted until the role is gone, because an early return would leave it on the
  // server.
  RunCode open = hosts ? openFile(hosts, openMode::Read) : rc::BadInputData;
  RunCode read = open ? open : readRecord(hosts, readFlag::First, ""_sr, ""_sr);
  std::string detail = text(errorDetailText());
  sqlCloseAll();
  // PostgreSQL refuses to drop a role that still holds rights, so the grant on open has to go
  // first.
  exec("DROP OWNED BY " + role + ";");
  PQclear(PQexec(admin, ("DROP ROLE " + role).c_str()));
  EXPECT_CODE(login, 0);
  ASSERT_NE(hosts, 0);
  EXPECT_EQ(fieldCount(hosts), 2);
  EXPECT_CODE(read, rc::SqlError);
  EXPECT_NE(detail.find("permission denied for table hosts"), std::string::npos) << detail;
}

TEST_F(CatalogTest, FortyTablesGiveTwentyNineFiles) {
  std::string sql;
  for (int i = 1; i <= 40; ++i)
    sql += "CREATE TABLE t" + std::to_string(i) + " (id integer); CREATE INDEX ON t" + std::to_string(i) +
           " (id);";
  exec(sql);
  // Columns and indexes of every table come in one query each.
  sysIntSet(sysvar::Trace, 4);
  ASSERT_CODE(connect(sqlOpt::LoadColumns, recordHookLine), 0);
  sysIntSet(sysvar::Trace, 1);
  std::string log = logText();
  size_t statements = 0;
  for (size_t at = log.find("sqlError:"); at != std::string::npos; at = log.find("sqlError:", at + 1))
    ++statements;
  EXPECT_EQ(statements, 2u) << log;
  // The other eleven tables get no file, and errorLast below shows that this does not count as an
  // error.
  EXPECT_EQ(numFileCount(), 29);
  EXPECT_EQ(hookLines.size(), 29u);
  // Only the number after the equals sign is compared, since which tables are chosen is left open.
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
  // Closing the connections does not remove the files; without the reset the next connect would
  // find them and load nothing.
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
  // The order of the list is not fixed, and names come without quotes even when they contain a
  // space.
  EXPECT_TRUE(list == "alpha,Be ta" || list == "Be ta,alpha") << list;
  tempRelease(mark);
}

TEST_F(CatalogTest, AFailingHookLineStopsTheLoad) {
  exec("CREATE TABLE a1 (x integer); CREATE TABLE a2 (x integer);");
  auto failing = [](StrRef) -> RunCode { return rc::SyntaxError; };
  EXPECT_CODE(connect(sqlOpt::LoadColumns, failing), rc::SyntaxError);
  // The first file already exists when its hook line runs, so it stays after the failure, while
  // the second table is never reached.
  EXPECT_EQ(numFileCount(), 1);
}

}  // namespace
