// Cursors and transactions: writes to one of several rows sharing a key value, their statements and failures.
#include "data/cursors.h"

#include <libpq-fe.h>

#include "core/errors.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "data/records.h"
#include "data/sqlerror.h"
#include "data/writes.h"
#include "core/blocks.h"
#include "lang/variables.h"

namespace {

// The table dup gives every write a target that key 1 cannot name alone, since k = 2 finds both
// 'a' and 'b'. rows() asks through `local` and not through the connection that idle() looks at, so
// results can be read even after that one was lost.
class CursorsTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // Key 1 (k) is shared by the rows 'a' and 'b'; key 2 (name) is unique.
    exec(
        "CREATE TABLE dup (k integer, name varchar(6), qty integer); CREATE INDEX dup_k ON dup (k);"
        "CREATE UNIQUE INDEX dup_name ON dup (name);"
        "INSERT INTO dup VALUES (1,'x',1),(2,'a',10),(2,'b',20),(3,'y',3);");
    ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
    file = fileNumber("dup"_sr);
    ASSERT_NE(file, 0);
    ASSERT_CODE(openFile(file, openMode::Read | openMode::Write), 0);
  }
  // Reads the row whose name is `name` (along key 2, so no duplicate walk).
  void readName(const char* name) {
    ASSERT_CODE(findRecord(file, 2, strFromText(name), 0), 0);
    // Key 1 becomes current only after the read, so the following write goes by the shared value
    // of k and needs a cursor to tell the rows apart.
    setCurrentKey(file, 1);
  }
  // Remembers how long the log is now, so sql() returns only what is traced later. A second call
  // in the same test starts a new list.
  void trace() {
    sysIntSet(sysvar::Trace, 5);
    logStart = logText().size();
  }
  // The SQL texts traced since trace(), the code of each before it ("0 FETCH ...").
  std::vector<std::string> sql() const { return tracedWrites(logStart); }
  std::string rows() {
    PGresult* r = PQexec(local, "SELECT k, name, qty FROM dup ORDER BY name");
    std::string out;
    for (int i = 0; i < PQntuples(r); ++i)
      out += std::string(i ? ";" : "") + PQgetvalue(r, i, 0) + "|" + PQgetvalue(r, i, 1) + "|" +
             PQgetvalue(r, i, 2);
    PQclear(r);
    return out;
  }
  // True only with a working connection and no transaction block. A block that has failed but was
  // not rolled back also counts as not idle.
  bool idle() {
    PGconn* c = sqlCurrentConnection();
    return c != nullptr && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE;
  }
  uint16_t file = 0;
  size_t logStart = 0;
};

// The key column leads the order and the remaining columns follow, so rows sharing k come in a
// fixed order, 'a' before 'b'. FOR UPDATE locks the fetched rows and lets PostgreSQL accept WHERE
// CURRENT OF in spite of the ORDER BY. The leading 0 is the traced code.
const char* const kDeclare =
    "0 DECLARE curs_0 CURSOR FOR SELECT * FROM \"dup\" WHERE \"k\" = 2 ORDER BY \"k\" NULLS FIRST,"
    "\"name\" NULLS FIRST,\"qty\" NULLS FIRST FOR UPDATE;";

TEST_F(CursorsTest, AnUpdateOfASharedKeyValueChangesOnlyTheSavedRow) {
  readName("b");
  ASSERT_CODE(setField(file, 3, "21"_sr), 0);
  trace();
  EXPECT_CODE(updateRecord(file, writeOpt::Reposition), 0);
  std::vector<std::string> sent = sql();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[0], "0 START TRANSACTION;");
  EXPECT_EQ(sent[1], kDeclare);
  EXPECT_EQ(sent[2], "0 FETCH FIRST FROM \"curs_0\";");
  // Rows come in key order; 'b' is the second of them.
  EXPECT_EQ(sent[3], "0 FETCH NEXT FROM \"curs_0\";");
  // Only the changed column is sent. WHERE CURRENT OF limits the statement to the row fetched
  // last; a condition on k = 2 would have changed 'a' too.
  EXPECT_EQ(sent[4], "0 UPDATE \"dup\" SET \"qty\" = 21 WHERE CURRENT OF curs_0;");
  EXPECT_EQ(sent[5], "0 CLOSE curs_0;");
  EXPECT_EQ(sent[6], "0 COMMIT;");
  EXPECT_EQ(sent.size(), 7u);
  EXPECT_EQ(rows(), "2|a|10;2|b|21;1|x|1;3|y|3");
  EXPECT_TRUE(idle());
  EXPECT_FALSE(recordChanged(file));
  // The saved record is the written row: a second edit goes to it again.
  ASSERT_CODE(setField(file, 3, "22"_sr), 0);
  EXPECT_CODE(updateRecord(file, 0), 0);
  EXPECT_EQ(rows(), "2|a|10;2|b|22;1|x|1;3|y|3");
}

TEST_F(CursorsTest, ADeleteOfASharedKeyValueRemovesOnlyTheSavedRow) {
  readName("a");
  trace();
  EXPECT_CODE(deleteRecord(file, writeOpt::Reposition), 0);
  std::vector<std::string> sent = sql();
  // One statement fewer than in the update of 'b': 'a' is the first row the cursor gives, so no
  // FETCH NEXT is needed.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[3], "0 DELETE FROM \"dup\" WHERE CURRENT OF curs_0;");
  EXPECT_EQ(sent[5], "0 COMMIT;");
  EXPECT_EQ(rows(), "2|b|20;1|x|1;3|y|3");
  // Repositioned on the record at or after the deleted one.
  EXPECT_EQ(text(fieldText(file, 2, recordHalf::Current)), "b     ");
}

TEST_F(CursorsTest, AWriteDuringADuplicateWalkAimsAtTheWalkedRow) {
  ASSERT_CODE(readRecord(file, readFlag::First, ""_sr, ""_sr), 0);
  ASSERT_CODE(readRecord(file, readFlag::Next, ""_sr, ""_sr), 0);
  ASSERT_CODE(readRecord(file, readFlag::Next, ""_sr, ""_sr), 0);
  // The first read gave the row with k = 1 and the next two gave the rows with k = 2. A walkRow
  // other than 0xFFFF shows that a walk through duplicates is under way.
  ASSERT_NE(fileState(file)->walkRow, 0xFFFF);
  std::string walked = text(fieldText(file, 2, recordHalf::Current));
  ASSERT_CODE(setField(file, 3, "77"_sr), 0);
  trace();
  EXPECT_CODE(updateRecord(file, writeOpt::Reposition), 0);
  EXPECT_EQ(sql().at(0), "0 START TRANSACTION;");
  // The test does not assume which of the two equal rows the walk gives last; the name read before
  // the write decides which result is expected.
  EXPECT_EQ(rows(), walked == "a     " ? "2|a|77;2|b|20;1|x|1;3|y|3" : "2|a|10;2|b|77;1|x|1;3|y|3");
  // The walk goes on from the written row.
  ASSERT_CODE(readRecord(file, readFlag::Next, ""_sr, ""_sr), 0);
  EXPECT_EQ(text(fieldText(file, 2, recordHalf::Current)), "y     ");
}

TEST_F(CursorsTest, ASavedRowThatVanishedGivesTwoAndStillClosesAndCommits) {
  readName("b");
  ASSERT_CODE(setField(file, 3, "99"_sr), 0);
  std::string before = text(recordText(file, recordHalf::Both));
  // Changes the row after it was read. The saved record still has qty 20, so the row with 25 no
  // longer matches it although its key and name are the same.
  exec("UPDATE dup SET qty = 25 WHERE name = 'b'");
  trace();
  EXPECT_CODE(updateRecord(file, writeOpt::Reposition), 2);
  std::vector<std::string> sent = sql();
  ASSERT_EQ(sent.size(), 7u);
  // Neither 'a' nor the altered 'b' equals the saved record, so a third fetch runs past the last
  // row and gives 2. No UPDATE is sent. Running out of rows is not a failed statement, so the
  // transaction ends with COMMIT and the other writer's 25 stays.
  EXPECT_EQ(sent[4], "2 FETCH NEXT FROM \"curs_0\";");
  EXPECT_EQ(sent[5], "0 CLOSE curs_0;");
  EXPECT_EQ(sent[6], "0 COMMIT;");
  EXPECT_EQ(rows(), "2|a|10;2|b|25;1|x|1;3|y|3");
  EXPECT_EQ(text(recordText(file, recordHalf::Both)), before) << "a failed write leaves the buffers";
  EXPECT_TRUE(idle());
}

TEST_F(CursorsTest, AStatementFailingInsideTheTransactionEndsItWithRollback) {
  readName("b");
  ASSERT_CODE(setField(file, 2, "a"_sr), 0);  // the unique name of the other row
  trace();
  EXPECT_CODE(updateRecord(file, 0), rc::DataAlreadyExist);
  std::vector<std::string> sent = sql();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[4], "184 UPDATE \"dup\" SET \"name\" = 'a' WHERE CURRENT OF curs_0;");
  // No CLOSE is sent: after an error PostgreSQL refuses further commands in the block until it is
  // rolled back, and the rollback closes the cursor as well.
  EXPECT_EQ(sent[5], "0 ROLLBACK;");
  EXPECT_TRUE(idle());
  EXPECT_EQ(rows(), "2|a|10;2|b|20;1|x|1;3|y|3");
  // The next cursor write opens its own transaction again.
  ASSERT_CODE(setField(file, 2, "c"_sr), 0);
  EXPECT_CODE(updateRecord(file, 0), 0);
  // sql() still counts from the trace() above, so the six statements of the failed write take the
  // places 0 to 5 and the new transaction starts at 6.
  EXPECT_EQ(sql()[6], "0 START TRANSACTION;");
  EXPECT_EQ(rows(), "2|a|10;2|c|20;1|x|1;3|y|3");
  EXPECT_TRUE(idle());
}

TEST_F(CursorsTest, AConnectionLostDuringACursorWriteLeavesNoTransactionOpen) {
  exec(
      "CREATE FUNCTION vanish() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NEW; END $$;"
      "CREATE TRIGGER dup_vanish BEFORE UPDATE ON dup FOR EACH ROW EXECUTE FUNCTION vanish();");
  readName("b");
  ASSERT_CODE(setField(file, 3, "21"_sr), 0);
  trace();
  EXPECT_CODE(updateRecord(file, 0), rc::SqlError);
  std::vector<std::string> sent = sql();
  // The UPDATE is the last statement traced. Neither CLOSE nor ROLLBACK follows, because the
  // server drops the transaction together with the lost session.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4].substr(0, 11), "162 UPDATE ");
  // idle() also asks for a working connection, so a new one must already be in place here, before
  // any further statement is run.
  EXPECT_TRUE(idle());
  EXPECT_CODE(sqlRun("SELECT 1;"_sr), 0);
  exec("DROP TRIGGER dup_vanish ON dup");
  EXPECT_EQ(rows(), "2|a|10;2|b|20;1|x|1;3|y|3");
  // The edit is not set again. The failed write left it in the record, so repeating the call is
  // enough.
  EXPECT_CODE(updateRecord(file, 0), 0);
  EXPECT_EQ(rows(), "2|a|10;2|b|21;1|x|1;3|y|3");
  EXPECT_TRUE(idle());
}

TEST_F(CursorsTest, CursorsShareOneTransactionAndTheTableHasThirtyEntries) {
  trace();
  // The result serves two purposes: on success it is the number of the table entry, here 0 and
  // then 1, otherwise an error code. The key value may be padded on the left to 32 characters or
  // given as plain "2", as further down.
  RunCode first = cursorOpen("dup"_sr, sref(std::string(31, ' ') + "2"), 1);
  ASSERT_CODE(first, 0);
  RunCode second = cursorOpen("dup"_sr, sref(std::string(31, ' ') + "1"), 1);
  ASSERT_CODE(second, 1);
  // In the trace, 0x24 becomes FETCH FIRST, 0x10 FETCH NEXT and, further down, 0x20 FETCH LAST.
  // Only one row has k = 1, so the second fetch gives 2.
  EXPECT_CODE(cursorFetch(1, 0x24), 0);
  EXPECT_CODE(cursorFetch(1, 0x10), 2);
  EXPECT_CODE(cursorFetch(0, 0x24), 0);
  EXPECT_CODE(cursorClose(0), 0);
  // The transaction belongs to all open cursors together. COMMIT has to wait for the last closing,
  // because it would close the other cursor on the server.
  EXPECT_FALSE(idle());
  EXPECT_CODE(cursorClose(1), 0);
  EXPECT_TRUE(idle());
  std::vector<std::string> sent = sql();
  std::vector<std::string> expected = {
      "0 START TRANSACTION;",
      kDeclare,
      "0 DECLARE curs_1 CURSOR FOR SELECT * FROM \"dup\" WHERE \"k\" = 1 "
      "ORDER BY \"k\" NULLS FIRST,\"name\" NULLS FIRST,\"qty\" NULLS FIRST FOR UPDATE;",
      "0 FETCH FIRST FROM \"curs_1\";",
      "2 FETCH NEXT FROM \"curs_1\";",
      "0 FETCH FIRST FROM \"curs_0\";",
      "0 CLOSE curs_0;",
      "0 CLOSE curs_1;",
      "0 COMMIT;"};
  EXPECT_EQ(sent, expected);
  // The server moves a FOR UPDATE cursor forward only: LAST fails, and with
  // it the transaction, which the last closing rolls back (no CLOSE is sent).
  trace();
  ASSERT_CODE(cursorOpen("dup"_sr, "2"_sr, 1), 0);
  ASSERT_CODE(cursorOpen("dup"_sr, "1"_sr, 1), 1);
  EXPECT_CODE(cursorFetch(0, 0x20), rc::SqlError);
  EXPECT_CODE(cursorClose(0), 0);
  EXPECT_FALSE(idle());
  EXPECT_CODE(cursorClose(1), 0);
  EXPECT_TRUE(idle());
  sent = sql();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[3], "162 FETCH LAST FROM \"curs_0\";");
  EXPECT_EQ(sent[4], "0 ROLLBACK;");
  // Entries that are not open; no free entry; a table that is no file.
  EXPECT_CODE(cursorFetch(0, 0x24), rc::DataOutBound);
  // Entries count from 0, so 29 is the last of the thirty and 30 is already outside. Closed
  // entries, numbers past the end and kNoCursor all give the same code.
  EXPECT_CODE(cursorClose(29), rc::DataOutBound);
  EXPECT_CODE(cursorSeekSaved(30), rc::DataOutBound);
  EXPECT_CODE(cursorUpdate(kNoCursor), rc::DataOutBound);
  for (uint16_t i = 0; i < kCursorEntries; ++i) ASSERT_CODE(cursorOpen("dup"_sr, "1"_sr, 1), i);
  EXPECT_CODE(cursorOpen("dup"_sr, "1"_sr, 1), kNoCursor);
  // The table is still full here. Getting these codes and not kNoCursor shows that the file and
  // the key number are checked before a free entry is looked for.
  EXPECT_CODE(cursorOpen("nosuch"_sr, "1"_sr, 1), rc::BadInputData);
  EXPECT_CODE(cursorOpen("dup"_sr, "1"_sr, 7), rc::DataOutBound);
  // Closing the connection frees the table.
  sqlDisconnect();
  EXPECT_CODE(cursorClose(0), rc::DataOutBound);
}

TEST_F(CursorsTest, FailuresBeforeTheCursorSendNothingOrFreeTheEntry) {
  readName("b");
  ASSERT_CODE(setField(file, 3, "21"_sr), 0);
  trace();
  sysIntSet(sysvar::Safe, 0x100);
  EXPECT_CODE(cursorWrite(file, 1, sref(std::string(31, ' ') + "2"), cursorUpdate), rc::PermissionDenied);
  sysIntSet(sysvar::Safe, 0);
  EXPECT_CODE(cursorWrite(file, 1, "2"_sr, nullptr), rc::BadInputData);
  EXPECT_CODE(cursorWrite(17, 1, "2"_sr, cursorUpdate), rc::DataOutBound);
  // The three refused calls sent nothing, not even START TRANSACTION, so there is no transaction
  // to end after them.
  EXPECT_EQ(sql(), std::vector<std::string>{});
  blockFailAfter(1);
  EXPECT_CODE(cursorOpen("dup"_sr, "2"_sr, 1), rc::OutOfMemory);
  blockFailAfter(0);
  // A DECLARE the server refuses frees its entry and rolls back.
  exec("ALTER TABLE dup RENAME COLUMN qty TO q2");
  EXPECT_CODE(cursorOpen("dup"_sr, "2"_sr, 1), rc::SqlError);
  std::vector<std::string> sent = sql();
  // The list begins at the trace() above, so three statements in all also prove that the opening
  // that ran out of memory sent none.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].substr(0, 12), "162 DECLARE ");
  EXPECT_EQ(sent[2], "0 ROLLBACK;");
  EXPECT_TRUE(idle());
  EXPECT_CODE(cursorClose(0), rc::DataOutBound);
}

}  // namespace
