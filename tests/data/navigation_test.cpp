// Keyed navigation: the query texts, the order of rows with NULLs, finds and the duplicate walk.
#include "data/navigation.h"

#include <unistd.h>

#include "core/errors.h"
#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "data/records.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/variables.h"

namespace {

class NavigationTest : public PgTest {
 protected:
  // Loads the structures and opens `table` for reading; its file number.
  uint16_t open(const char* table) {
    EXPECT_CODE(connect(sqlOpt::LoadColumns), 0);
    uint16_t file = fileNumber(strFromText(table));
    EXPECT_NE(file, 0) << table;
    EXPECT_CODE(openFile(file, openMode::Read), 0);
    return file;
  }
  std::string field(uint16_t file, uint16_t n) {
    std::string s = text(fieldText(file, n, recordHalf::Current));
    size_t end = s.find_last_not_of(' ');
    size_t start = s.find_first_not_of(' ');
    return end == std::string::npos ? "" : s.substr(start, end - start + 1);
  }
  // Reads with `flags` and gives the status and the trimmed fields "a|b".
  std::string read(uint16_t file, uint16_t flags, StrRef extra = ""_sr, StrRef limit = ""_sr) {
    RunCode status = readRecord(file, flags, extra, limit);
    if (status != 0) return std::to_string(status);
    std::string row;
    for (uint16_t f = 1; f <= fieldCount(file); ++f) row += (f > 1 ? "|" : "") + field(file, f);
    return row;
  }
};

// A 32-wide integer field's stored form ("" for NULL: blanks).
std::string num(const std::string& v) { return std::string(32 - v.size(), ' ') + v; }

std::string query(uint16_t file, uint16_t flags, const std::string& key, const std::string& limit) {
  uint16_t mark = tempMark();
  std::string q = text(navigationQuery(file, flags, sref(key), ""_sr, sref(limit)));
  tempRelease(mark);
  return q;
}

constexpr const char* kPairs =
    "CREATE TABLE nav (a integer, b integer, v varchar(4)); CREATE INDEX nav_ab ON nav (a, b);"
    "INSERT INTO nav VALUES (1,9,'r5'),(2,1,'r6'),(NULL,1,'r1'),(1,5,'r3'),(1,NULL,'r2'),(1,7,'r4');";

TEST_F(NavigationTest, NextAndPreviousWithALimitBuildTheLexicographicCondition) {
  exec(kPairs);
  uint16_t nav = open("nav");
  std::string from = num("1") + num("5");
  std::string next = query(nav, readFlag::Next, from, num("1") + num("9"));
  EXPECT_EQ(next,
            "SELECT * FROM \"nav\" WHERE \"a\" = 1 AND \"b\" > 5 AND (\"b\" <= 9 OR \"b\" IS NULL) "
            "ORDER BY \"a\" NULLS FIRST,\"b\" NULLS FIRST LIMIT 1;");
  ASSERT_CODE(sqlRun(sref(next)), 0);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(sqlValue(0, 2, kCurrentSlot)), "r4");
  tempRelease(mark);
  std::string previous = query(nav, readFlag::Previous, from, num("1") + num("0"));
  EXPECT_EQ(previous,
            "SELECT * FROM \"nav\" WHERE \"a\" = 1 AND (\"b\" < 5 OR \"b\" IS NULL) AND \"b\" >= 0 "
            "ORDER BY \"a\" DESC NULLS LAST,\"b\" DESC NULLS LAST LIMIT 1;");
  EXPECT_CODE(sqlRun(sref(previous)), rc::EndOfFile);
  // Without a shared prefix the whole key is compared lexicographically.
  EXPECT_EQ(query(nav, readFlag::Next, from, ""),
            "SELECT * FROM \"nav\" WHERE \"a\" > 1 OR (\"a\" = 1 AND \"b\" > 5) "
            "ORDER BY \"a\" NULLS FIRST,\"b\" NULLS FIRST LIMIT 1;");
  // The limit 0xFF sets no bound; first and last have no condition.
  EXPECT_EQ(query(nav, readFlag::Next, from, "\xff"), query(nav, readFlag::Next, from, ""));
  EXPECT_EQ(query(nav, readFlag::Last, from, ""),
            "SELECT * FROM \"nav\" ORDER BY \"a\" DESC NULLS LAST,\"b\" DESC NULLS LAST LIMIT 1;");
  sysBitSet(sysvar::SysCompat, compatBit::NoNulls, true);
  std::string compat = query(nav, readFlag::Previous, from, "");
  EXPECT_EQ(compat.find("NULLS"), std::string::npos) << compat;
  EXPECT_NE(compat.find("ORDER BY \"a\" DESC,\"b\" DESC LIMIT 1;"), std::string::npos) << compat;
  EXPECT_CODE(sqlRun(sref(compat)), 0);
}

TEST_F(NavigationTest, ReadsVisitTheRowsInKeyOrderWithNullsFirst) {
  exec(kPairs);
  uint16_t nav = open("nav");
  // Previous as the very first action reads the last record.
  EXPECT_EQ(read(nav, readFlag::Previous), "2|1|r6");
  EXPECT_EQ(read(nav, readFlag::First), "|1|r1");
  const char* ascending[] = {"1||r2", "1|5|r3", "1|7|r4", "1|9|r5", "2|1|r6"};
  for (const char* row : ascending) EXPECT_EQ(read(nav, readFlag::Next), row);
  EXPECT_EQ(read(nav, readFlag::Next), "2");
  EXPECT_EQ(text(recordText(nav, recordHalf::Both)), std::string(2 * recordLength(nav), ' '));
  EXPECT_EQ(read(nav, readFlag::Previous), "2|1|r6");  // after the end: the last record
  const char* descending[] = {"1|9|r5", "1|7|r4", "1|5|r3", "1||r2", "|1|r1"};
  for (const char* row : descending) EXPECT_EQ(read(nav, readFlag::Previous), row);
  EXPECT_EQ(read(nav, readFlag::Previous), "1");  // nothing before: 1, not 2
  EXPECT_EQ(read(nav, readFlag::Last), "2|1|r6");
  EXPECT_EQ(read(nav, readFlag::New), "3");
  EXPECT_EQ(fileState(nav)->lastStatus, 3);
}

TEST_F(NavigationTest, ReloadAndRangeReadsWithAnExtraCondition) {
  exec(kPairs);
  uint16_t nav = open("nav");
  ASSERT_EQ(read(nav, readFlag::First), "|1|r1");
  EXPECT_EQ(read(nav, readFlag::Next, "\"v\" <> 'r3' OR \"v\" IS NULL"_sr, sref(num("1") + num("9"))),
            "1||r2");
  EXPECT_EQ(read(nav, readFlag::Next, "\"v\" <> 'r3'"_sr, sref(num("1") + num("9"))), "1|7|r4");
  EXPECT_EQ(read(nav, readFlag::Reload), "1|7|r4");
  ASSERT_CODE(setField(nav, 2, "6"_sr), 0);
  EXPECT_EQ(read(nav, readFlag::Reload | readFlag::AtLeast), "1|7|r4");
}

TEST_F(NavigationTest, BlankTextKeysCompareWithTheEmptyTextAndNull) {
  exec(
      "CREATE TABLE names (k varchar(6), n integer); CREATE INDEX names_k ON names (k);"
      "INSERT INTO names VALUES (NULL, 1), ('', 2), ('ab', 3);");
  uint16_t names = open("names");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(keyCondition("      "_sr, names, 1, cmpMode::GreaterEqual)),
            "(\"k\" >= '' OR \"k\" IS NULL)");
  EXPECT_EQ(text(keyCondition("      "_sr, names, 1, cmpMode::Greater)), "\"k\" > ''");
  EXPECT_EQ(text(keyCondition("      "_sr, names, 1, cmpMode::Equal)), "(\"k\" = '' OR \"k\" IS NULL)");
  tempRelease(mark);
  // NULL and '' are both a blank key: one value, walked as duplicates.
  EXPECT_EQ(read(names, readFlag::First), "|1");
  EXPECT_EQ(read(names, readFlag::Next), "|2");
  EXPECT_EQ(read(names, readFlag::Next), "ab|3");
  EXPECT_EQ(read(names, readFlag::Last), "ab|3");
  EXPECT_EQ(read(names, readFlag::Previous), "|2");
  EXPECT_EQ(read(names, readFlag::Previous), "|1");
  EXPECT_EQ(read(names, readFlag::Previous), "1");
}

TEST_F(NavigationTest, ThreeRowsWithOneKeyValueAreWalkedOneByOne) {
  exec(
      "CREATE TABLE dup (k integer, v varchar(3)); CREATE INDEX dup_k ON dup (k);"
      "INSERT INTO dup VALUES (1,'a'),(2,'x'),(3,'b'),(2,'y'),(2,'z');");
  uint16_t dup = open("dup");
  EXPECT_EQ(read(dup, readFlag::First), "1|a");
  std::vector<std::string> walked;
  for (int i = 0; i < 3; ++i) walked.push_back(read(dup, readFlag::Next));
  std::vector<std::string> sorted = walked;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"2|x", "2|y", "2|z"}));
  EXPECT_NE(fileState(dup)->walkRow, 0xFFFF);
  EXPECT_EQ(read(dup, readFlag::Next), "3|b");
  EXPECT_EQ(fileState(dup)->walkRow, 0xFFFF);
  // Backwards the walk starts on the last of the rows and visits them in reverse.
  std::vector<std::string> back;
  for (int i = 0; i < 3; ++i) back.push_back(read(dup, readFlag::Previous));
  EXPECT_EQ(back, std::vector<std::string>(walked.rbegin(), walked.rend()));
  EXPECT_EQ(read(dup, readFlag::Previous), "1|a");
  // A find of the value starts the walk on its first row; a first-read ends it.
  EXPECT_CODE(findRecord(dup, kKeepKey, sref(num("2")), 0), 0);
  EXPECT_EQ(field(dup, 2), walked[0].substr(2));
  EXPECT_EQ(read(dup, readFlag::Next), walked[1]);
  EXPECT_EQ(read(dup, readFlag::First), "1|a");
  EXPECT_EQ(fileState(dup)->walkRow, 0xFFFF);
  for (uint16_t s = 1; s < kSqlSlots; ++s) EXPECT_EQ(sqlSlot(s).result, nullptr) << s;
  // The walk needs at least two rows.
  EXPECT_CODE(sqlMultiRead(dup, sref(num("3")), readFlag::Next), rc::InternalError);
  EXPECT_EQ(text(errorDetailText()), "sqlMultiRead: key=" + num("3"));
}

TEST_F(NavigationTest, RelocatingFindsTheSavedRowAmongItsDuplicates) {
  exec(
      "CREATE TABLE dup (k integer, v varchar(3)); CREATE INDEX dup_k ON dup (k);"
      "INSERT INTO dup VALUES (2,'x'),(2,'y'),(2,'z'),(3,'b');");
  uint16_t dup = open("dup");
  ASSERT_EQ(read(dup, readFlag::First).substr(0, 2), "2|");
  std::string second = read(dup, readFlag::Next);
  // An edit in the current record stays while the saved one is relocated.
  ASSERT_CODE(setField(dup, 2, "new"_sr), 0);
  endDuplicateWalk(dup);
  EXPECT_CODE(relocateDuplicate(dup), 0);
  EXPECT_EQ("2|" + field(dup, 2), "2|new");
  std::string saved = text(fieldText(dup, 2, recordHalf::Saved));
  EXPECT_EQ(saved, second.substr(2) + std::string(3 - (second.size() - 2), ' '));
  std::string third = read(dup, readFlag::Next);
  EXPECT_NE(third, second);
  EXPECT_EQ(third.substr(0, 2), "2|");
  // A saved record that no row matches any more: 2, the saved record kept.
  ASSERT_CODE(setRecord(dup, recordHalf::Saved, sref(num("2") + "qqq")), 0);
  EXPECT_CODE(relocateDuplicate(dup), 2);
  EXPECT_EQ(text(fieldText(dup, 2, recordHalf::Saved)), "qqq");
  EXPECT_EQ(fileState(dup)->walkRow, 0xFFFF);
}

TEST_F(NavigationTest, FindsByValuePrefixAndPreset) {
  exec(
      "CREATE TABLE people (name varchar(8), born date, \"FECHA\" varchar(8), n integer);"
      "CREATE INDEX people_name ON people (name); CREATE INDEX people_fecha ON people (\"FECHA\");"
      "CREATE INDEX people_born ON people (born);"
      "INSERT INTO people VALUES ('Ana','1990-03-04','20230501',1),('Bob','2001-12-31','20240201',2),"
      "('Bobby',NULL,'20241231',3);");
  uint16_t people = open("people");
  uint16_t byName = 0, byFecha = 0, byBorn = 0;
  for (uint16_t k = 1; k <= keyCount(people); ++k) {
    uint16_t fields[kMaxSegments];
    keyFields(people, k, fields);
    std::string name = text(fieldInfo(people, fields[0]).name);
    (name == "name" ? byName : name == "FECHA" ? byFecha : byBorn) = k;
  }
  ASSERT_TRUE(byName && byFecha && byBorn);
  EXPECT_CODE(findRecord(people, byName, "Bob"_sr, 0), 0);
  EXPECT_EQ(field(people, 4), "2");
  EXPECT_EQ(field(people, 2), "20011231");  // a date column arrives without its hyphens
  EXPECT_EQ(currentKey(people), byName);
  EXPECT_CODE(findRecord(people, kKeepKey, "Bo"_sr, findOpt::AtLeast), 0);
  EXPECT_EQ(field(people, 1), "Bob");
  EXPECT_CODE(findRecord(people, kKeepKey, "Az"_sr, findOpt::AtLeast), 1);
  EXPECT_EQ(field(people, 1), "Bob");
  EXPECT_CODE(findRecord(people, kKeepKey, "Carl"_sr, 0), 2);
  EXPECT_CODE(findRecord(people, kKeepKey, "Carl"_sr, findOpt::Preset), 2);
  EXPECT_EQ(field(people, 1), "Carl");
  EXPECT_EQ(field(people, 4), "");
  EXPECT_CODE(findRecord(people, kKeepKey, ""_sr, 0), 2);
  EXPECT_CODE(findRecord(people, kKeepKey, ""_sr, findOpt::AtLeast), 0);  // the first record
  EXPECT_EQ(field(people, 1), "Ana");
  // Four digits of a text date field match every date of that year.
  EXPECT_CODE(findRecord(people, byFecha, "2024"_sr, 0), 0);
  EXPECT_EQ(field(people, 1), "Bob");
  EXPECT_CODE(findRecord(people, byBorn, "20011231"_sr, 0), 0);
  EXPECT_EQ(field(people, 1), "Bob");
  // NULL dates read as blanks and order first.
  EXPECT_EQ(read(people, readFlag::First), "Bobby||20241231|3");
  EXPECT_CODE(selectByKey("people"_sr, byName, "Ana"_sr, 0), 0);
  EXPECT_EQ(field(people, 1), "Bobby");  // no record touched
  EXPECT_CODE(selectByKey("people"_sr, byName, ""_sr, 0), 2);
  EXPECT_CODE(selectByKey("nobody"_sr, byName, "Ana"_sr, 0), rc::BadInputData);
  setCurrentKey(people, byName);
  EXPECT_CODE(selectNext("people"_sr, "Bob     "_sr, readFlag::Next), 0);
  EXPECT_CODE(selectNext("people"_sr, "Ana     "_sr, readFlag::Previous), 1);
}

TEST_F(NavigationTest, ValuesAndNamesCannotChangeTheStatement) {
  exec(
      "CREATE TABLE \"Odd \"\"T\"\"\" (\"na'me\" varchar(30), \"N\xc3\xbam\" integer);"
      "CREATE INDEX odd_name ON \"Odd \"\"T\"\"\" (\"na'me\");"
      "CREATE INDEX odd_num ON \"Odd \"\"T\"\"\" (\"N\xc3\xbam\");"
      "INSERT INTO \"Odd \"\"T\"\"\" VALUES ('O''Brien \\0 x', 1), ('plain', 2);");
  uint16_t odd = open("Odd \"T\"");
  ASSERT_EQ(text(fieldInfo(odd, 2).name), "N\xfam");
  EXPECT_CODE(findRecord(odd, 1, "O'Brien \\0 x"_sr, 0), 0);
  EXPECT_EQ(field(odd, 2), "1");
  EXPECT_CODE(findRecord(odd, 1, "x' OR '1'='1"_sr, 0), 2);
  // A number field holding text is sent as a literal, never as SQL.
  EXPECT_CODE(findRecord(odd, 2, "1; DELETE FROM x"_sr, 0), rc::SqlError);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(fieldLiteral("1); DROP TABLE t; --"_sr, 'N', nullptr)), "'1); DROP TABLE t; --'");
  EXPECT_EQ(text(fieldLiteral(" -12.50 "_sr, '2', nullptr)), "-12.50");
  uint8_t nulls = 0;
  EXPECT_EQ(text(fieldLiteral("   "_sr, 'A', &nulls)), "NULL");
  EXPECT_EQ(text(fieldLiteral(StrRef{"ab\0cd", 5}, 'A', &nulls)), "'ab'");
  EXPECT_EQ(nulls, 1);
  tempRelease(mark);
  EXPECT_EQ(scalar("SELECT count(*) FROM \"Odd \"\"T\"\"\""), "2");
}

TEST_F(NavigationTest, ConditionsJoinWithTheParenthesesTheyNeed) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(joinConditions("a OR b"_sr, Connective::And, "c"_sr)), "(a OR b) AND c");
  EXPECT_EQ(text(joinConditions("(a OR b)"_sr, Connective::And, "c"_sr)), "(a OR b) AND c");
  EXPECT_EQ(text(joinConditions("x = ' OR '"_sr, Connective::And, "c"_sr)), "x = ' OR ' AND c");
  EXPECT_EQ(text(joinConditions("x = '('"_sr, Connective::And, "a OR b"_sr)), "x = '(' AND (a OR b)");
  EXPECT_EQ(text(joinConditions("a AND b"_sr, Connective::Or, ""_sr)), "a AND b");
  EXPECT_EQ(text(joinConditions(""_sr, Connective::Or, "a AND b"_sr)), "a AND b");
  EXPECT_EQ(text(joinConditions("a AND b"_sr, Connective::Or, "c"_sr)), "(a AND b) OR c");
  tempRelease(mark);
}

TEST_F(NavigationTest, AThreeFieldKeyAndAnOrderList) {
  exec(
      "CREATE TABLE tri (a integer, b integer, c integer, d integer); CREATE INDEX tri_abc ON tri (a, b, "
      "c);");
  uint16_t tri = open("tri");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(keyCondition(sref(num("1") + num("2") + num("3")), tri, 1, cmpMode::Greater)),
            "\"a\" > 1 OR (\"a\" = 1 AND \"b\" > 2) OR (\"a\" = 1 AND \"b\" = 2 AND \"c\" > 3)");
  EXPECT_EQ(text(orderByKey(tri, 1, false, "d,a"_sr)), "\"d\" NULLS FIRST,\"a\" NULLS FIRST");
  EXPECT_CODE(strValid(orderByKey(tri, 1, false, "d,zz"_sr)), rc::BadInputData);
  EXPECT_EQ(text(errorDetailText()), "d,zz");
  tempRelease(mark);
}

TEST_F(NavigationTest, ADefaultKeyOrdersByTheFirstThreeFieldsAndReadsNeedAnOpenFile) {
  exec(
      "CREATE TABLE nokey (a integer, b varchar(2), c integer, d integer);"
      "INSERT INTO nokey VALUES (1,'y',2,0),(1,'x',3,0),(0,'z',1,0);");
  ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
  EXPECT_CODE(readRecord(1, readFlag::First, ""_sr, ""_sr), rc::FileNotInit);
  ASSERT_CODE(openFile(1, openMode::Read | openMode::ReadFirst), 0);
  EXPECT_EQ(read(1, 0), "0|z|1|0");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(orderByKey(1, 1, true, ""_sr)),
            "\"a\" DESC NULLS LAST,\"b\" DESC NULLS LAST,\"c\" DESC NULLS LAST");
  tempRelease(mark);
  // The last read lands on the last of the rows sharing a=1 and walks back.
  EXPECT_EQ(read(1, readFlag::Last), "1|y|2|0");
  EXPECT_EQ(read(1, readFlag::Previous), "1|x|3|0");
  EXPECT_EQ(read(1, readFlag::Previous), "0|z|1|0");
  EXPECT_CODE(readRecord(7, readFlag::First, ""_sr, ""_sr), rc::DataOutBound);
}

TEST_F(NavigationTest, CountQueriesShareTheSelectText) {
  exec(kPairs);
  open("nav");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(countQuery("nav"_sr, 0, ""_sr, ""_sr, ""_sr)), "SELECT COUNT (*) FROM \"nav\";");
  EXPECT_EQ(text(countQuery("nav"_sr, 0, ""_sr, ""_sr, "\"a\" = 1"_sr)),
            "SELECT COUNT (*) FROM \"nav\" WHERE \"a\" = 1;");
  EXPECT_CODE(strValid(countQuery("nothing"_sr, 0, ""_sr, ""_sr, ""_sr)), rc::BadInputData);
  tempRelease(mark);
}

// ---- Keys of NOT NULL fields: the index serves every step

constexpr const char* kNotNullPairs =
    "CREATE TABLE nn (a integer NOT NULL, b integer NOT NULL, v varchar(8), PRIMARY KEY (a, b));"
    "INSERT INTO nn SELECT n / 100, n % 100, 'r' || n FROM generate_series(0, 1999) AS n; ANALYZE nn;";

TEST_F(NavigationTest, NotNullKeysGiveALeadingBoundAndTheIndexOrder) {
  exec(kNotNullPairs);
  uint16_t nn = open("nn");
  std::string from = num("1") + num("5");
  std::string next = query(nn, readFlag::Next, from, "");
  EXPECT_EQ(next,
            "SELECT * FROM \"nn\" WHERE \"a\" >= 1 AND (\"a\" > 1 OR (\"a\" = 1 AND \"b\" > 5)) "
            "ORDER BY \"a\",\"b\" LIMIT 1;");
  std::string previous = query(nn, readFlag::Previous, from, "");
  EXPECT_EQ(previous.substr(0, 45), "SELECT * FROM \"nn\" WHERE \"a\" <= 1 AND ((\"a\" <");
  EXPECT_NE(previous.find("ORDER BY \"a\" DESC,\"b\" DESC LIMIT 1;"), std::string::npos) << previous;
  // A shared prefix of start and limit is an equality; the limit bounds b.
  EXPECT_EQ(query(nn, readFlag::Next, from, num("1") + num("9")),
            "SELECT * FROM \"nn\" WHERE \"a\" = 1 AND \"b\" > 5 AND \"b\" <= 9 AND (\"b\" <= 9 OR \"b\" IS NULL) "
            "ORDER BY \"a\",\"b\" LIMIT 1;");
  // The server walks the primary key's index from the bound: no sort, no
  // scan of the whole table.
  std::string last = query(nn, readFlag::Last, from, "");
  for (const std::string& q : {next, previous, last}) {
    std::string plan;
    PGresult* r = PQexec(local, ("EXPLAIN " + q).c_str());
    for (int row = 0; row < PQntuples(r); ++row) plan += std::string(PQgetvalue(r, row, 0)) + "\n";
    PQclear(r);
    EXPECT_NE(plan.find("Index Scan"), std::string::npos) << q << "\n" << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Index Cond") == std::string::npos, q == last) << plan;
  }
}

// The same rows in a table whose key is NOT NULL and unique (index order,
// rows read ahead) and in one whose key is neither (the plain query per
// read) are visited alike, statuses included, forwards and backwards, with
// keys that differ by case, by collation, by a trailing blank, by a
// character that Latin-1 lacks, or past the text width.
TEST_F(NavigationTest, NotNullAndNullableKeysWalkAlikeOnTrickyRows) {
  // Rows whose stored key the record cannot hold exactly (a trailing blank, a
  // text past the width) make both walks go round the same way: a read from
  // the record's key value finds the same row again.
  struct Rows {
    std::string values;
    size_t steps;
  } cases[] = {
      {" ('Alpha', 1), ('alpha', 2), ('ALPHA', 3), ('a b', 4), ('a-b', 5), ('ab', 6), ('Ab', 7),"
       " ('\u00e9t\u00e9', 8), ('ete', 9), ('abc', 10), ('x\u20ac', 12), ('x?', 13), ('z', 16), ('', 17)",
       14},
      {" ('abc', 1), ('abc ', 2), ('b', 3), (repeat('m', 300), 4), (repeat('m', 255) || 'a', 5)", 6},
  };
  for (const Rows& c : cases) {
    SCOPED_TRACE(c.values);
    sqlCloseAll();
    numFilesReset();
    exec("DROP TABLE IF EXISTS keyed, plain;"
         "CREATE TABLE keyed (k text PRIMARY KEY, v integer); INSERT INTO keyed VALUES" + c.values + ";"
         "CREATE TABLE plain (k text, v integer); CREATE INDEX plain_k ON plain (k);"
         "INSERT INTO plain VALUES" + c.values + ";");
    uint16_t keyed = open("keyed");
    uint16_t plain = fileNumber("plain"_sr);
    ASSERT_CODE(openFile(plain, openMode::Read), 0);
    ASSERT_TRUE(keyUniqueNotNull(keyed, 1));
    ASSERT_FALSE(keyUniqueNotNull(plain, 1));
    auto walk = [&](uint16_t file, uint16_t first, uint16_t then) {
      std::vector<std::string> seen{read(file, first)};
      while (seen.size() <= c.steps && seen.back().size() > 1) seen.push_back(read(file, then));
      return seen;
    };
    std::vector<std::string> forward = walk(plain, readFlag::First, readFlag::Next);
    EXPECT_EQ(walk(keyed, readFlag::First, readFlag::Next), forward);
    EXPECT_EQ(walk(keyed, readFlag::Last, readFlag::Previous),
              walk(plain, readFlag::Last, readFlag::Previous));
    EXPECT_EQ(forward.size(), c.steps + 1);
  }
  // Along the key that names one row a walk sends no duplicate count and asks
  // for its rows a batch at a time.
  uint16_t keyed = fileNumber("keyed"_sr);
  exec("DELETE FROM keyed; INSERT INTO keyed SELECT 'k' || n, n FROM generate_series(100, 199) AS n;");
  sysIntSet(sysvar::Trace, 4);
  size_t before = logText().size();
  size_t rows = 0;
  for (RunCode status = readRecord(keyed, readFlag::First, ""_sr, ""_sr); status == 0;
       status = readRecord(keyed, readFlag::Next, ""_sr, ""_sr))
    ++rows;
  sysIntSet(sysvar::Trace, 1);
  EXPECT_EQ(rows, 100u);
  std::string traced = logText().substr(before);
  size_t statements = 0;
  for (size_t at = traced.find("sqlError:"); at != std::string::npos; at = traced.find("sqlError:", at + 1))
    ++statements;
  EXPECT_LE(statements, 4u) << traced;
}

TEST_F(NavigationTest, NotNullFirstFieldWithANullableSecondWalksLikeTheNullableKey) {
  std::string rows =
      " ('b', 1, 1), ('B', NULL, 2), ('a', NULL, 3), ('a', NULL, 4), ('a', 2, 5), ('A', 1, 6), ('b', NULL, 7)";
  exec("CREATE TABLE half (a varchar(3) NOT NULL, b integer, v integer, UNIQUE (a, b));"
       "INSERT INTO half VALUES" + rows + ";"
       "CREATE TABLE none (a varchar(3), b integer, v integer); CREATE INDEX none_ab ON none (a, b);"
       "INSERT INTO none VALUES" + rows + ";");
  uint16_t half = open("half");
  uint16_t none = fileNumber("none"_sr);
  ASSERT_CODE(openFile(none, openMode::Read), 0);
  // The NOT NULL field orders without a NULLS clause, the nullable one keeps it.
  std::string next = query(half, readFlag::Next, "a  " + num("2"), "");
  EXPECT_NE(next.find(" ORDER BY \"a\",\"b\" NULLS FIRST LIMIT 1;"), std::string::npos) << next;
  // Rows sharing (a, NULL) are walked as duplicates on both, in the order of
  // their multi-row query, so compare the sets inside each key value.
  for (uint16_t first : {readFlag::First, readFlag::Last}) {
    uint16_t then = first == readFlag::First ? readFlag::Next : readFlag::Previous;
    std::vector<std::string> a{read(half, first)}, b{read(none, first)};
    for (int step = 0; step < 10 && a.back().size() > 1; ++step) a.push_back(read(half, then));
    for (int step = 0; step < 10 && b.back().size() > 1; ++step) b.push_back(read(none, then));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(a[i].substr(0, a[i].rfind('|')), b[i].substr(0, b[i].rfind('|')));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

// A boolean key is the logical type: its values and NULL go to SQL as boolean input.
TEST_F(NavigationTest, ABooleanKeyWalksFalseAfterNullAndTrueLast) {
  exec("CREATE TABLE b (flag boolean, n integer); CREATE INDEX b_flag ON b (flag, n);"
       "INSERT INTO b VALUES (true, 3), (NULL, 1), (false, 2), (true, 4);");
  uint16_t b = open("b");
  const char* rows[] = {"|1", "0|2", "1|3", "1|4", "2"};
  EXPECT_EQ(read(b, readFlag::First), rows[0]);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(read(b, readFlag::Next), rows[i]);
  EXPECT_EQ(read(b, readFlag::Previous), "1|4");
  for (int i = 2; i >= 0; --i) EXPECT_EQ(read(b, readFlag::Previous), rows[i]);
  EXPECT_EQ(read(b, readFlag::Previous), "1");
}

// Rows read ahead never hide a change: any statement in between, or a key
// edited in the record, sends the next read to the server again.
TEST_F(NavigationTest, RowsReadAheadGiveWayToWritesAndEditedKeys) {
  exec("CREATE TABLE keyed (k varchar(4) PRIMARY KEY, v integer);"
       "INSERT INTO keyed VALUES ('a', 1), ('c', 3), ('e', 5), ('g', 7), ('i', 9);");
  uint16_t keyed = open("keyed");
  EXPECT_EQ(read(keyed, readFlag::First), "a|1");
  EXPECT_NE(sqlSlot(1).result, nullptr);  // the batch
  ASSERT_CODE(sqlRun("INSERT INTO keyed VALUES ('b', 2);"_sr), 0);
  EXPECT_EQ(sqlSlot(1).result, nullptr);  // dropped before the statement ran
  EXPECT_EQ(read(keyed, readFlag::Next), "b|2");
  EXPECT_EQ(read(keyed, readFlag::Next), "c|3");
  ASSERT_CODE(setField(keyed, 1, "f"_sr), 0);
  EXPECT_EQ(read(keyed, readFlag::Next), "g|7");
  EXPECT_EQ(read(keyed, readFlag::Previous), "e|5");
  ASSERT_CODE(sqlRun("DELETE FROM keyed WHERE k = 'c';"_sr), 0);
  EXPECT_EQ(read(keyed, readFlag::Previous), "b|2");
  EXPECT_EQ(read(keyed, readFlag::Next), "e|5");
  EXPECT_EQ(read(keyed, readFlag::Next), "g|7");
  EXPECT_EQ(read(keyed, readFlag::Next), "i|9");
  EXPECT_EQ(read(keyed, readFlag::Next), "2");
  EXPECT_EQ(read(keyed, readFlag::Previous), "i|9");
  // The current slot is the one a one-row query takes.
  EXPECT_EQ(sqlCurrentSlot(), 0);
  // A change made by another session shows once the batch is a second old.
  EXPECT_EQ(read(keyed, readFlag::First), "a|1");
  exec("UPDATE keyed SET v = 22 WHERE k = 'b';");
  usleep(1200000);
  EXPECT_EQ(read(keyed, readFlag::Next), "b|22");
}

}  // namespace
