// Record writes: SET and VALUES lists, updates by the saved key, deletes, counts and the update statements.
#include "data/writes.h"

#include <libpq-fe.h>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "data/recordactions.h"
#include "data/records.h"
#include "data/sqlerror.h"
#include "lang/variables.h"

namespace {

class WritesTest : public PgTest {
 protected:
  // Loads the structures and opens `table` for reading and writing.
  uint16_t open(const char* table) {
    EXPECT_CODE(connect(sqlOpt::LoadColumns), 0);
    uint16_t file = fileNumber(strFromText(table));
    EXPECT_NE(file, 0) << table;
    EXPECT_CODE(openFile(file, openMode::Read | openMode::Write), 0);
    return file;
  }
  // From now on every SQL text is traced; sql() gives those sent since,
  // without the reads and counts.
  void trace() {
    sysIntSet(sysvar::Trace, 5);
    logStart = logText().size();
  }
  std::vector<std::string> sql() const {
    std::vector<std::string> texts;
    for (const std::string& traced : tracedWrites(logStart)) texts.push_back(traced.substr(traced.find(' ') + 1));
    return texts;
  }
  // The rows of a query on the fixture's connection: cells joined by "|",
  // rows by ";" (NULL as "~").
  std::string rows(const std::string& query) {
    PGresult* r = PQexec(local, query.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << query << ": " << PQerrorMessage(local);
    std::string out;
    for (int i = 0; i < PQntuples(r); ++i) {
      if (i) out += ";";
      for (int j = 0; j < PQnfields(r); ++j)
        out += (j ? "|" : "") + std::string(PQgetisnull(r, i, j) ? "~" : PQgetvalue(r, i, j));
    }
    PQclear(r);
    return out;
  }
  std::string field(uint16_t file, uint16_t n, uint8_t half = recordHalf::Current) {
    std::string s = text(fieldText(file, n, half));
    size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? "" : s.substr(start, s.find_last_not_of(' ') - start + 1);
  }
  std::string pushed(StrRef s) {
    std::string t = text(s);
    tempRelease(0);
    return t;
  }
  size_t logStart = 0;
};

// A 32-wide integer key value.
std::string num(const std::string& v) { return std::string(32 - v.size(), ' ') + v; }

constexpr const char* kItems =
    "CREATE TABLE items (k integer, name varchar(12), qty integer); CREATE INDEX items_k ON items (k);"
    "INSERT INTO items VALUES (1,'one',10),(2,'two',20),(3,'three',30);";

// The natural hosts table: a text key, an inet address, boolean, time stamp,
// uuid, numeric and a note that Latin-1 cannot hold or that passes the text
// width. Reading and writing other fields keeps those notes whole.
constexpr const char* kNaturalHosts =
    "CREATE TABLE hosts (name text PRIMARY KEY, address inet NOT NULL, enabled boolean,"
    " updated timestamptz, note text, id uuid, weight numeric);"
    "INSERT INTO hosts VALUES"
    " ('pc1.office.lan', '10.0.1.5', true, '2024-05-01 10:20:30+00', 'costs 5 \u20ac',"
    "  'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 12.5),"
    " ('pc2.office.lan', 'fe80::1', false, NULL, repeat('x', 300) || 'END', NULL, NULL);";

TEST_F(WritesTest, TheNaturalHostsTableReadsAndWritesBack) {
  exec(kNaturalHosts);
  exec("SET TIME ZONE 'UTC'; ALTER DATABASE " + database + " SET TIME ZONE 'UTC';");
  uint16_t hosts = open("hosts");
  ASSERT_CODE(readRecord(hosts, readFlag::First, ""_sr, ""_sr), 0);
  EXPECT_EQ(field(hosts, 1), "pc1.office.lan");
  EXPECT_EQ(field(hosts, 2), "10.0.1.5");
  EXPECT_EQ(field(hosts, 3), "1");
  EXPECT_EQ(field(hosts, 4), "2024-05-01 10:20:30+00");
  EXPECT_EQ(field(hosts, 5), "costs 5 ?");  // the euro sign has no Latin-1 byte
  EXPECT_EQ(field(hosts, 6), "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
  EXPECT_EQ(field(hosts, 7), "12.50");
  // Changing another field writes that field alone: the stored note keeps its euro sign.
  trace();
  ASSERT_CODE(setField(hosts, 3, "0"_sr), 0);
  ASSERT_CODE(updateRecord(hosts, writeOpt::Reposition), 0);
  EXPECT_EQ(sql(), (std::vector<std::string>{"UPDATE ONLY \"hosts\" SET \"enabled\" = '0' WHERE \"name\" = "
                                             "'pc1.office.lan';"}));
  EXPECT_EQ(rows("SELECT enabled, note FROM hosts WHERE name = 'pc1.office.lan'"), "f|costs 5 \u20ac");

  // A note longer than the text width is read cut, logged once with the
  // table and the column, and stays whole when another field is saved.
  ASSERT_CODE(readRecord(hosts, readFlag::Next, ""_sr, ""_sr), 0);
  EXPECT_EQ(field(hosts, 5), std::string(255, 'x'));
  EXPECT_EQ(field(hosts, 2), "fe80::1");
  EXPECT_EQ(field(hosts, 3), "0");
  ASSERT_CODE(setField(hosts, 2, "fe80::2"_sr), 0);
  ASSERT_CODE(setField(hosts, 3, "1"_sr), 0);
  ASSERT_CODE(updateRecord(hosts, writeOpt::Reposition), 0);
  EXPECT_EQ(rows("SELECT address, enabled, length(note), updated IS NULL, weight IS NULL FROM hosts"
                 " WHERE name = 'pc2.office.lan'"),
            "fe80::2|t|303|t|t");
  ASSERT_CODE(readRecord(hosts, readFlag::Previous, ""_sr, ""_sr), 0);
  ASSERT_CODE(readRecord(hosts, readFlag::Next, ""_sr, ""_sr), 0);
  std::string log = logText();
  const std::string cut = "Table hosts, column note: a value of 303 characters is read cut to 255";
  ASSERT_NE(log.find(cut), std::string::npos) << log;
  EXPECT_EQ(log.find(cut, log.find(cut) + 1), std::string::npos) << "logged once";

  // A new row takes every field, the boolean and the time stamp included.
  ASSERT_CODE(readRecord(hosts, readFlag::New, ""_sr, ""_sr), 3);
  ASSERT_CODE(setField(hosts, 1, "pc3.office.lan"_sr), 0);
  ASSERT_CODE(setField(hosts, 2, "10.0.1.7"_sr), 0);
  ASSERT_CODE(setField(hosts, 3, "1"_sr), 0);
  ASSERT_CODE(setField(hosts, 4, "2024-06-01 08:00:00+00"_sr), 0);
  ASSERT_CODE(setField(hosts, 5, "caf\xe9"_sr), 0);
  ASSERT_CODE(insertRecord(hosts), 0);
  EXPECT_EQ(rows("SELECT address, enabled, updated, note FROM hosts WHERE name = 'pc3.office.lan'"),
            "10.0.1.7|t|2024-06-01 08:00:00+00|caf\u00e9");
}

// A key that the record cannot hold whole would name another row (x? for
// x€) or none (a cut text): such a row is never written.
TEST_F(WritesTest, ARowWhoseKeyIsNotHeldWholeIsNeverWritten) {
  exec("CREATE TABLE tags (k text COLLATE \"C\" PRIMARY KEY, n integer);"
       "INSERT INTO tags VALUES ('x\u20ac', 1), ('x?', 2), (repeat('m', 300), 3), ('plain', 4);");
  uint16_t tags = open("tags");
  trace();
  struct Case {
    const char* from;
    std::string key;
    RunCode expected;
  } cases[] = {{"m", std::string(255, 'm'), rc::BadInputData},
               {"plain", "plain", 0},
               {"x?", "x?", 0},
               {"x@", "x?", rc::BadInputData}};  // the row of x\u20ac
  for (const Case& c : cases) {
    ASSERT_LE(findRecord(tags, 1, strFromText(c.from), findOpt::AtLeast), 1) << c.from;
    EXPECT_EQ(field(tags, 1), c.key);
    ASSERT_CODE(setField(tags, 2, "9"_sr), 0);
    EXPECT_CODE(updateRecord(tags, writeOpt::Reposition), c.expected) << c.from;
    if (c.expected) {
      EXPECT_NE(text(errorDetailText()).find("tags: the row's key holds"), std::string::npos);
      EXPECT_CODE(deleteRecord(tags, 0), c.expected);
    }
  }
  EXPECT_EQ(rows("SELECT n FROM tags ORDER BY k COLLATE \"C\""), "3;9;9;1");
  EXPECT_EQ(sql(), (std::vector<std::string>{"UPDATE ONLY \"tags\" SET \"n\" = 9 WHERE \"k\" = 'plain';",
                                             "UPDATE ONLY \"tags\" SET \"n\" = 9 WHERE \"k\" = 'x?';"}));
}

TEST_F(WritesTest, AnUpdateSendsOnlyTheChangedFieldAndNothingWhenUnchanged) {
  exec(kItems);
  uint16_t items = open("items");
  ASSERT_CODE(findRecord(items, 1, sref(num("2")), 0), 0);
  EXPECT_EQ(pushed(setList(items, false)), "\"k\" = 2,\"name\" = 'two',\"qty\" = 20");
  EXPECT_EQ(pushed(setList(items, true)), "");
  trace();
  EXPECT_CODE(updateRecord(items, writeOpt::Reposition), 0);
  EXPECT_EQ(sql(), std::vector<std::string>{});
  ASSERT_CODE(setField(items, 3, "25"_sr), 0);
  EXPECT_CODE(updateRecord(items, 0), 0);
  std::vector<std::string> sent = sql();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "UPDATE ONLY \"items\" SET \"qty\" = 25 WHERE \"k\" = 2;");
  EXPECT_EQ(rows("SELECT * FROM items ORDER BY k"), "1|one|10;2|two|25;3|three|30");
  // Without repositioning the saved record stays as read; with it the
  // written record becomes the saved one.
  EXPECT_EQ(field(items, 3, recordHalf::Saved), "20");
  ASSERT_CODE(setField(items, 2, ""_sr), 0);
  EXPECT_CODE(updateRecord(items, writeOpt::Reposition), 0);
  EXPECT_EQ(sql().back(), "UPDATE ONLY \"items\" SET \"name\" = NULL,\"qty\" = 25 WHERE \"k\" = 2;");
  EXPECT_EQ(rows("SELECT * FROM items WHERE k = 2"), "2|~|25");
  EXPECT_FALSE(recordChanged(items));
}

TEST_F(WritesTest, AChangedKeyFieldUpdatesTheRowFoundByTheOldKey) {
  exec(kItems);
  uint16_t items = open("items");
  ASSERT_CODE(findRecord(items, 1, sref(num("3")), 0), 0);
  ASSERT_CODE(setField(items, 1, "7"_sr), 0);
  ASSERT_CODE(setField(items, 2, "seven"_sr), 0);
  trace();
  EXPECT_CODE(updateRecord(items, writeOpt::Reposition), 0);
  EXPECT_EQ(sql().at(0), "UPDATE ONLY \"items\" SET \"k\" = 7,\"name\" = 'seven' WHERE \"k\" = 3;");
  EXPECT_EQ(rows("SELECT * FROM items ORDER BY k"), "1|one|10;2|two|20;7|seven|30");
  // The saved record now names the row by its new key.
  ASSERT_CODE(setField(items, 3, "31"_sr), 0);
  EXPECT_CODE(updateRecord(items, 0), 0);
  EXPECT_EQ(rows("SELECT * FROM items WHERE k = 7"), "7|seven|31");
}

TEST_F(WritesTest, InsertLeavesTheTrailingExcludedFieldsToTheirDefaults) {
  exec(
      "CREATE TABLE notes (k integer, \"NUL\" varchar(3), body varchar(8),"
      " \"OTHER\" varchar(4) DEFAULT 'dflt', \"AVOID\" integer DEFAULT 7); CREATE UNIQUE INDEX notes_k ON "
      "notes (k);");
  uint16_t notes = open("notes");
  ASSERT_EQ(fieldCount(notes), 5);
  ASSERT_CODE(readRecord(notes, readFlag::New, ""_sr, ""_sr), 3);
  for (auto [f, v] : {std::pair{1, "4"}, {2, "n"}, {3, "text"}, {4, "mine"}, {5, "9"}})
    ASSERT_CODE(setField(notes, static_cast<uint16_t>(f), strFromText(v)), 0);
  EXPECT_EQ(pushed(valuesList(notes)), "4,'n','text'");
  trace();
  EXPECT_CODE(insertRecord(notes), 0);
  EXPECT_EQ(sql().at(0), "INSERT INTO \"notes\" VALUES (4,'n','text');");
  EXPECT_EQ(rows("SELECT * FROM notes"), "4|n|text|dflt|7");
  // Blank fields are NULL; the same key again is refused as existing.
  ASSERT_CODE(setField(notes, 3, ""_sr), 0);
  EXPECT_CODE(insertRecord(notes), rc::DataAlreadyExist);
  ASSERT_CODE(setField(notes, 1, "5"_sr), 0);
  EXPECT_CODE(insertRecord(notes), 0);
  EXPECT_EQ(rows("SELECT k, body FROM notes WHERE k = 5"), "5|~");
}

TEST_F(WritesTest, QuotesBackslashesAndLatin1LettersRoundTrip) {
  exec("CREATE TABLE people (k integer, name varchar(24)); CREATE INDEX people_k ON people (k);");
  uint16_t people = open("people");
  // Latin-1 letters are held as single bytes and stored as UTF-8.
  const std::string values[] = {"O'Brien \"Jr\"", "C:\\0dir\\", "Pe\361a \351", "a\\'b\\\"", "\\0"};
  const std::string utf8[] = {"O'Brien \"Jr\"", "C:\\0dir\\", "Pe\303\261a \303\251", "a\\'b\\\"", "\\0"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_CODE(readRecord(people, readFlag::New, ""_sr, ""_sr), 3);
    ASSERT_CODE(setField(people, 1, sref(std::to_string(i))), 0);
    ASSERT_CODE(setField(people, 2, sref(values[i])), 0);
    ASSERT_CODE(insertRecord(people), 0) << values[i];
    EXPECT_EQ(scalar("SELECT name FROM people WHERE k = " + std::to_string(i)), utf8[i]);
    ASSERT_CODE(findRecord(people, 1, sref(num(std::to_string(i))), 0), 0);
    EXPECT_EQ(field(people, 2), values[i]);
  }
  // The same values through an update's SET list, and as the key of the row.
  ASSERT_CODE(findRecord(people, 1, sref(num("0")), 0), 0);
  ASSERT_CODE(setField(people, 2, sref(values[2])), 0);
  EXPECT_CODE(updateRecord(people, 0), 0);
  EXPECT_EQ(scalar("SELECT name FROM people WHERE k = 0"), utf8[2]);
  exec(
      "CREATE TABLE tags (name varchar(24), n integer); CREATE INDEX tags_name ON tags (name);"
      "INSERT INTO tags VALUES ('O''Brien \"Jr\"', 1), ('x', 2);");
  sqlCloseAll();
  numFilesReset();
  uint16_t tags = open("tags");
  ASSERT_CODE(readRecord(tags, readFlag::First, ""_sr, ""_sr), 0);
  ASSERT_EQ(field(tags, 1), values[0]);
  ASSERT_CODE(setField(tags, 2, "5"_sr), 0);
  EXPECT_CODE(updateRecord(tags, 0), 0);
  EXPECT_CODE(deleteRecord(tags, 0), 0);
  EXPECT_EQ(rows("SELECT * FROM tags"), "x|2");
}

TEST_F(WritesTest, DeleteWithRepositioningReadsTheFollowingRecord) {
  exec(kItems);
  uint16_t items = open("items");
  ASSERT_CODE(findRecord(items, 1, sref(num("2")), 0), 0);
  // An edit of the current record does not change which row goes.
  ASSERT_CODE(setField(items, 1, "3"_sr), 0);
  trace();
  EXPECT_CODE(deleteRecord(items, writeOpt::Reposition), 0);
  EXPECT_EQ(sql().at(0), "DELETE FROM ONLY \"items\" WHERE \"k\" = 2;");
  EXPECT_EQ(rows("SELECT k FROM items ORDER BY k"), "1;3");
  EXPECT_EQ(field(items, 2), "three");
  EXPECT_EQ(field(items, 2, recordHalf::Saved), "three");
  EXPECT_CODE(deleteRecord(items, writeOpt::Reposition), 0);
  EXPECT_EQ(fileState(items)->lastStatus, 2);
  // Without repositioning the record stays; the row is gone.
  ASSERT_CODE(findRecord(items, 1, sref(num("1")), 0), 0);
  EXPECT_CODE(deleteRecord(items, 0), 0);
  EXPECT_EQ(field(items, 2), "one");
  EXPECT_EQ(rows("SELECT count(*) FROM items"), "0");
}

TEST_F(WritesTest, WritesRefusedBySafeSendNothing) {
  exec(kItems);
  uint16_t items = open("items");
  ASSERT_CODE(findRecord(items, 1, sref(num("1")), 0), 0);
  ASSERT_CODE(setField(items, 2, "changed"_sr), 0);
  sysIntSet(sysvar::Safe, 0x100);
  trace();
  EXPECT_CODE(updateRecord(items, writeOpt::Reposition), rc::PermissionDenied);
  EXPECT_EQ(text(errorDetailText()), "items");
  EXPECT_CODE(insertRecord(items), rc::PermissionDenied);
  EXPECT_CODE(deleteRecord(items, writeOpt::Reposition), rc::PermissionDenied);
  EXPECT_CODE(updateWhere("items"_sr, "\"qty\" = 0"_sr, "\"k\" = 1"_sr, nullptr), rc::PermissionDenied);
  EXPECT_CODE(updateByExpression(items, 1, sref(num("1")), 0, "'\"qty\" = 0'"_sr), rc::PermissionDenied);
  EXPECT_EQ(sql(), std::vector<std::string>{});
  EXPECT_EQ(field(items, 2), "changed");
  EXPECT_EQ(field(items, 2, recordHalf::Saved), "one");
  EXPECT_EQ(rows("SELECT * FROM items ORDER BY k"), "1|one|10;2|two|20;3|three|30");
  sysIntSet(sysvar::Safe, 0x500);
  EXPECT_CODE(updateRecord(items, 0), 0);
  EXPECT_EQ(rows("SELECT name FROM items WHERE k = 1"), "changed");
}

TEST_F(WritesTest, LowLevelWritersRefuseAnEmptyCondition) {
  exec(kItems);
  open("items");
  uint32_t changed = 99;
  EXPECT_CODE(updateWhere("items"_sr, ""_sr, "\"k\" = 1"_sr, &changed), 0);
  EXPECT_EQ(changed, 0u);
  trace();
  EXPECT_CODE(updateWhere("items"_sr, "\"qty\" = 0"_sr, ""_sr, &changed), rc::BadInputData);
  EXPECT_CODE(deleteWhere("items"_sr, 1, ""_sr), rc::BadInputData);
  EXPECT_CODE(deleteWhere("nosuch"_sr, 1, sref(num("1"))), rc::BadInputData);
  EXPECT_CODE(deleteWhere("items"_sr, 9, sref(num("1"))), rc::DataOutBound);
  EXPECT_EQ(sql(), std::vector<std::string>{});
  EXPECT_CODE(updateWhere("items"_sr, "\"qty\" = 0"_sr, "\"k\" >= 2"_sr, &changed), 0);
  EXPECT_EQ(changed, 2u);
  EXPECT_CODE(updateWhere("items"_sr, "\"nosuch\" = 0"_sr, "\"k\" >= 2"_sr, &changed), rc::SqlError);
  selectFile(fileNumber("items"_sr));
  EXPECT_CODE(insertRecord(0), 0) << "file 0 is the current file";
  EXPECT_CODE(insertRecord(9), rc::DataOutBound);
  EXPECT_CODE(updateRecord(9, 0), rc::DataOutBound);
}

TEST_F(WritesTest, CountsARangeUnderATranslatedExpression) {
  exec(kItems);
  uint16_t items = open("items");
  int64_t count = -1;
  EXPECT_CODE(countRecords(items, 1, ""_sr, ""_sr, ""_sr, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_CODE(countRecords(items, 1, sref(num("2")), sref(num("3")), ""_sr, &count), 0);
  EXPECT_EQ(count, 2);
  exec("ALTER TABLE items RENAME COLUMN qty TO \"QTY\"");
  sqlCloseAll();
  numFilesReset();
  items = open("items");
  std::string qty = "QTY." + std::to_string(items);
  EXPECT_CODE(countRecords(items, 1, sref(num("1")), ""_sr, sref(qty + ">15"), &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_CODE(countRecords(items, 0, ""_sr, ""_sr, sref(qty + "<15"), &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_CODE(countRecords(items, 1, ""_sr, ""_sr, sref(qty + "*2>15"), &count), rc::SyntaxError);
  EXPECT_EQ(count, 0);
  EXPECT_CODE(countRecords(items, 4, ""_sr, ""_sr, ""_sr, &count), rc::DataOutBound);
  EXPECT_CODE(countRecords(12, 1, ""_sr, ""_sr, ""_sr, &count), rc::DataOutBound);
}

TEST_F(WritesTest, UpdateByExpressionSetsTheRowsOfAKeyAndMayInsertOne) {
  exec(kItems);
  uint16_t items = open("items");
  ASSERT_CODE(varSet("NEWQ$"_sr, "\"qty\" = 99"_sr), 0);
  tempRelease(0);
  trace();
  EXPECT_CODE(updateByExpression(items, 1, sref(num("2")), 0, "NEWQ$"_sr), 0);
  EXPECT_EQ(sql().at(0), "UPDATE ONLY \"items\" SET \"qty\" = 99 WHERE \"k\" = 2;");
  EXPECT_EQ(rows("SELECT qty FROM items ORDER BY k"), "10;99;30");
  // The evaluated text is bracket-expanded before it is sent.
  EXPECT_CODE(updateByExpression(items, 1, sref(num("3")), 0, "'\"qty\" = [40+1]'"_sr), 0);
  EXPECT_EQ(rows("SELECT qty FROM items WHERE k = 3"), "41");
  // A key without rows: nothing, unless insertion is allowed.
  sysIntSet(sysvar::RelRes, 0);
  EXPECT_CODE(updateByExpression(items, 1, sref(num("8")), 0, "NEWQ$"_sr), 0);
  EXPECT_EQ(rows("SELECT count(*) FROM items WHERE k = 8"), "0");
  EXPECT_CODE(updateByExpression(items, 1, sref(num("8")), writeOpt::MayInsert, "NEWQ$"_sr), 0);
  EXPECT_EQ(rows("SELECT * FROM items WHERE k = 8"), "8|~|99");
  EXPECT_EQ(sysInt(sysvar::RelRes), 4);
  // An empty SET list ends the statement; a failing one is reported.
  EXPECT_CODE(updateByExpression(items, 1, sref(num("8")), writeOpt::MayInsert, "''"_sr), 0);
  EXPECT_CODE(updateByExpression(items, 1, sref(num("8")), 0, "'\"nosuch\" = 1'"_sr), rc::SqlError);
  EXPECT_CODE(updateByExpression(items, 1, sref(num("8")), 0, "(1"_sr), rc::LoopFailure);
}

TEST_F(WritesTest, RelationalUpdateFindsUpdatesInsertsAndDeletes) {
  exec(
      "CREATE TABLE orders (id integer, code varchar(4)); CREATE INDEX orders_id ON orders (id);"
      "CREATE TABLE stock (code varchar(4), qty integer); CREATE UNIQUE INDEX stock_code ON stock (code);"
      "INSERT INTO orders VALUES (1,'ab'); INSERT INTO stock VALUES ('ab',5),('cd',6);");
  uint16_t orders = open("orders");
  uint16_t stock = fileNumber("stock"_sr);
  ASSERT_CODE(openFile(stock, openMode::Read | openMode::Write), 0);
  // Relation 1 from orders to stock: key 1 of stock, by the variable CODE$.
  std::string relation = "/" + std::to_string(stock) + "R1K1:CODE$";
  ASSERT_CODE(listSet(4, static_cast<uint16_t>(orders - 1), sref(relation)), 0);
  auto code = [&](const char* c) {
    ASSERT_CODE(varSet("CODE$"_sr, strFromText(c)), 0);
    tempRelease(0);
  };
  code("ab");
  // Found, no procedure line: read only.
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x01, ""_sr), 0);
  EXPECT_EQ(sysInt(sysvar::RelRes), 0);
  EXPECT_EQ(field(stock, 2), "5");
  // Not found with insertion: inserted with the key value.
  code("zz");
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x05, ""_sr), 2);
  EXPECT_EQ(sysInt(sysvar::RelRes), 4);
  EXPECT_EQ(rows("SELECT * FROM stock ORDER BY code"), "ab|5;cd|6;zz|~");
  // Found with both 0x04 and 0x08: deleted.
  code("cd");
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x0D, ""_sr), 0);
  EXPECT_EQ(sysInt(sysvar::RelRes), 12);
  EXPECT_EQ(rows("SELECT code FROM stock ORDER BY code"), "ab;zz");
  // With _UPSTAT 32 the procedure line is a SET list for the key's rows.
  sysIntSet(sysvar::UpStat, 32);
  code("ab");
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x01, "'\"qty\" = 8'"_sr), 0);
  EXPECT_EQ(rows("SELECT qty FROM stock WHERE code = 'ab'"), "8");
  // Found, with a procedure line: the line edits the record, which is saved.
  sysIntSet(sysvar::UpStat, 0);
  ASSERT_CODE(recordActionsInstall(), 0);
  std::string qty = "qty." + std::to_string(stock);
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x01, sref(qty + "=77")), 0);
  EXPECT_EQ(rows("SELECT * FROM stock ORDER BY code"), "ab|77;zz|~");
  EXPECT_FALSE(recordChanged(stock));
  // Stepping through the range: the line runs on each record after the one found.
  sysBitSet(sysvar::ScrStat, 64, true);
  ASSERT_CODE(varSet("N"_sr, "0"_sr), 0);
  tempRelease(0);
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x0B, "N=N+1"_sr), 2);
  EXPECT_EQ(sysInt(sysvar::RelRes), 2);
  EXPECT_FALSE(sysBit(sysvar::ScrStat, 64));
  EXPECT_EQ(evalRun("N"), "1");
  // No such relation, or no source file: 163.
  EXPECT_CODE(relationalUpdate(orders, stock, 2, 0x01, ""_sr), rc::BadInputData);
  EXPECT_CODE(relationalUpdate(0, stock, 1, 0x01, ""_sr), rc::BadInputData);
  // A tag inside another name does not count (13R1K1 is not 3R1K1).
  ASSERT_CODE(listSet(4, static_cast<uint16_t>(orders - 1), sref("/1" + relation.substr(1))), 0);
  EXPECT_CODE(relationalUpdate(orders, stock, 1, 0x01, ""_sr), rc::BadInputData);
}

}  // namespace
