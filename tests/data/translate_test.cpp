// Translation of conditions: the SQL text of each case, and the rows it selects on the server.
#include "data/translate.h"

#include "core/errors.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace {

// Rows with NULLs, quotes, a backslash, LIKE's own pattern bytes and a
// Latin-1 letter (inserted as UTF-8; the system reads and writes Latin-1).
constexpr const char* kPeople =
    "CREATE TABLE people (id integer, \"NAME\" varchar(20), \"AMOUNT\" integer, \"QTY\" numeric(6,2));"
    "CREATE INDEX people_id ON people (id);"
    "CREATE TABLE other (\"NAME\" varchar(20));"
    "INSERT INTO people VALUES (1,'SMITH',50,0),(2,'smithers',NULL,3),(3,'JONES',150,NULL),"
    "(4,'O''Brien',100,2),(5,NULL,7,5),(6,'10%_x',0,1.5),(7,'Mu\xc3\xb1oz',20,0),(8,'a\\b',1,1),"
    "(9,'10000',2,1),(10,'it''s\\',3,1);";

class TranslateTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    builtinsInstall();
    exec(kPeople);
    ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
    people = fileNumber("people"_sr);
    ASSERT_NE(people, 0);
  }
  // The translation, or "#code".
  std::string sql(const std::string& expression, uint16_t file = 0) {
    uint16_t mark = tempMark();
    StrRef result = exprToSql(file ? file : people, sref(expression));
    std::string shown = strValid(result) ? "#" + std::to_string(strValid(result)) : text(result);
    EXPECT_EQ(tempMark(), mark + (strValid(result) ? 0 : 1)) << expression;
    tempRelease(mark);
    return shown;
  }
  // The ids the condition selects, run through the system's own connection.
  std::string ids(const std::string& condition) {
    std::string query = "SELECT string_agg(id::text, ',' ORDER BY id) FROM people";
    if (!condition.empty()) query += " WHERE " + condition;
    query += ";";
    uint16_t mark = tempMark();
    RunCode code = sqlRun(sref(query));
    std::string shown = code ? "#" + std::to_string(code) : text(sqlValue(0, 0, kCurrentSlot));
    tempRelease(mark);
    return shown;
  }
  uint16_t people = 0;
};

struct Case {
  const char* expression;
  const char* sql;
  const char* ids;
};

TEST_F(TranslateTest, ConditionsBecomeSqlThatSelectsTheRightRows) {
  ASSERT_CODE(EvalStatus("X=1"_sr), 0);
  const Case cases[] = {
      {"NAME.people == 'SMI*'", "\"NAME\" ILIKE 'SMI%'", "1,2"},
      {"AMOUNT.people < 100 && QTY.people == 0",
       "(\"AMOUNT\" IS NULL OR \"AMOUNT\" < 100) AND (\"QTY\" IS NULL OR \"QTY\" = 0)", "1,7"},
      // Terms that do not begin with a field of the file are left out with
      // their connective, wherever they stand.
      {"X > 3 && NAME.people == 'JONES'", "\"NAME\" = 'JONES'", "3"},
      {"NAME.people == 'JONES' && X > 3", "\"NAME\" = 'JONES'", "3"},
      {"NAME.other == 'A' && QTY.people > 2", "\"QTY\" > 2", "2,5"},
      {"QTY.people >= 5 || X > 3 && AMOUNT.people > 100", "\"QTY\" >= 5 OR \"AMOUNT\" > 100", "3,5"},
      {"X > 3", "", "1,2,3,4,5,6,7,8,9,10"},
      {"", "", "1,2,3,4,5,6,7,8,9,10"},
      // Groups translate in turn; an empty one leaves its term out.
      {"(NAME.people == 'JONES' || NAME.people == 'SMITH') && AMOUNT.people <> 50",
       "(\"NAME\" = 'JONES' OR \"NAME\" = 'SMITH') AND \"AMOUNT\" <> 50", "3"},
      {"(X > 1) && QTY.people > 2", "\"QTY\" > 2", "2,5"},
      // Values are evaluated now, a run of arithmetic as one value.
      {"QTY.people > X + 1", "\"QTY\" > 2", "2,5"},
      {"AMOUNT.people > -5", "\"AMOUNT\" > -5", "1,3,4,5,6,7,8,9,10"},
      {"NAME.people == FN$TRIM(' JONES ')", "\"NAME\" = 'JONES'", "3"},
      {"QTY.people == 1.5", "\"QTY\" = 1.5", "6"},
      {"AMOUNT.people = 150", "\"AMOUNT\" = 150", "3"},
      {"NAME{people} == 'JONES'", "\"NAME\" = 'JONES'", "3"},
      {"AMOUNT.people <= 7", "(\"AMOUNT\" IS NULL OR \"AMOUNT\" <= 7)", "2,5,6,8,9,10"},
      {"AMOUNT.people == 0 @@ QTY.people > 4", "(\"AMOUNT\" IS NULL OR \"AMOUNT\" = 0) OR \"QTY\" > 4", "2,5,6"},
      // The empty value is what a NULL column holds.
      {"NAME.people == ''", "(\"NAME\" IS NULL OR \"NAME\" = '')", "5"},
      {"AMOUNT.people == ''", "(\"AMOUNT\" IS NULL OR \"AMOUNT\" = 0)", "2,6"},
      // Quotes, backslashes, Latin-1 letters and LIKE's own bytes stay themselves.
      {"NAME.people == \"O'Brien\"", "\"NAME\" = E'O\\x27Brien'", "4"},
      {"NAME.people == 'a\\b'", "\"NAME\" = 'a\\b'", "8"},
      {"NAME.people == \"it's\\\"", "\"NAME\" = E'it\\x27s\\\\'", "10"},
      {"NAME.people == 'Mu\xf1oz'", "\"NAME\" = 'Mu\xf1oz'", "7"},
      {"NAME.people == '10%_*'", "\"NAME\" ILIKE '10\\%\\_%'", "6"},
      {"NAME.people == 'A B'", "\"NAME\" = 'A B'", ""},
  };
  for (const Case& c : cases) {
    std::string translated = sql(c.expression);
    EXPECT_EQ(translated, c.sql) << c.expression;
    EXPECT_EQ(ids(translated), c.ids) << c.expression << " -> " << translated;
  }
  // The file part may be the file's number.
  EXPECT_EQ(sql("NAME." + std::to_string(people) + " == 'JONES'"), "\"NAME\" = 'JONES'");
}

TEST_F(TranslateTest, ConditionsThatCannotBeTranslatedFail) {
  const std::pair<const char*, RunCode> cases[] = {
      {"AMOUNT.people * 2 > 10", rc::SyntaxError},    // a computed column
      {"(AMOUNT.people) + 1 > 10", rc::SyntaxError},  // ... also behind a group
      {"QTY.people >", rc::SyntaxError},              // a comparison without its value
      {"QTY.people > 1 +", rc::SyntaxError},
      {"NAME.people == 'A' &&", rc::SyntaxError},     // a connective without its term
      {"QTY.people > 1; NAME.people == 'A'", rc::SyntaxError},
      {"QTY.people > 'A' + 1", rc::SyntaxError},      // the value does not evaluate
      {"NOPE.people == 1", rc::SyntaxError},          // no such field
      {"NAME{people == 'A'", rc::SyntaxError},        // the brace is not closed
      {"(QTY.people > 1", rc::LoopFailure},
  };
  for (const auto& [expression, code] : cases) {
    errorRecord(0, 0);
    errorDetail(0, ""_sr, false);
    EXPECT_EQ(sql(expression), "#" + std::to_string(code)) << expression;
    EXPECT_TRUE(isError(errorLast().code)) << expression;
    EXPECT_NE(text(errorDetailText()).find(expression), std::string::npos) << expression;
  }
  EXPECT_EQ(sql("NAME.people == 'A'", 99), "#168");
  // Groups nest only so deep.
  std::string deep = std::string(100, '(') + "QTY.people > 1" + std::string(100, ')');
  EXPECT_EQ(sql(deep), "#" + std::to_string(rc::LoopFailure));
}

TEST_F(TranslateTest, BitTwoHundredFiftySixPassesTheTextThrough) {
  sysBitSet(sysvar::AuxStat, 256, true);
  EXPECT_EQ(sql("\"id\" IN (1, 2) AND X > 3"), "\"id\" IN (1, 2) AND X > 3");
  EXPECT_EQ(sql("anything at all", 99), "anything at all");
}

TEST_F(TranslateTest, WideningAndPatternLiteralsRewriteOnlyWhatTheyName) {
  uint16_t mark = tempMark();
  bool done = false;
  EXPECT_EQ(text(widenIsNull("\"B\" > 1 AND \"A\" = "_sr, "\"A\""_sr, 11, &done)),
            "\"B\" > 1 AND (\"A\" IS NULL OR \"A\" = ");
  EXPECT_TRUE(done);
  EXPECT_EQ(text(widenIsNull("\"AB\" = "_sr, "\"B\""_sr, 11, &done)), "\"AB\" = ");
  EXPECT_FALSE(done);
  EXPECT_EQ(text(widenIsNull("\"A\" > "_sr, "\"A\""_sr, 11, &done)), "\"A\" > ");
  EXPECT_FALSE(done);
  EXPECT_EQ(text(sqlPatternLiteral("x*y*  "_sr, 11, &done)), "'x%y%'");
  EXPECT_TRUE(done);
  EXPECT_EQ(text(sqlPatternLiteral("x* "_sr, 9, &done)), "'x* '");
  EXPECT_FALSE(done);
  EXPECT_EQ(text(sqlPatternLiteral("it's*"_sr, 11, &done)), "E'it\\x27s%'");
  EXPECT_EQ(text(sqlOperatorItem(11)), "=");
  EXPECT_EQ(text(sqlOperatorItem(5)), "\xf7");
  EXPECT_EQ(text(sqlOperatorItem(17)), "OR");
  EXPECT_EQ(text(sqlOperatorItem(21)), "");
  tempRelease(mark);
}

}  // namespace
