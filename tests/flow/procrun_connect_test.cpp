// procrun's connection: opened from the command-line settings, its failure reported on standard error.
#include "flow/procrun_connect.h"

#include "core/lists.h"
#include "core/messages.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "lang/variables.h"

namespace {

// Runs procrunConnect against a PostgreSQL test server, with its settings taken from a command
// line that commandLine() stores in the environment list. That store must come before the connect
// call, which takes no arguments. Covered are a line without /database, which succeeds and opens
// nothing, a full line, and a user the server refuses.
class ProcrunConnectTest : public PgTest {
 protected:
  void commandLine(const std::string& line) {
    ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
  }
};

TEST_F(ProcrunConnectTest, WithoutADatabaseSettingNothingIsOpened) {
  commandLine("procrun /sqlhost:'" + host() + "'");
  EXPECT_CODE(procrunConnect(), 0);
  EXPECT_EQ(sqlCurrentConnection(), nullptr);
  procrunDisconnect();
}

TEST_F(ProcrunConnectTest, ConnectsLoadsTheTablesAndAssignsTheirNumbers) {
  exec("CREATE TABLE hosts (name varchar(20)); CREATE TABLE \"Other\" (x integer);");
  commandLine("procrun /sqlhost:'" + host() + "' /database:'" + database + "' /user:'" + user() + "'");
  ASSERT_CODE(procrunConnect(), 0);
  EXPECT_EQ(numFileCount(), 2);
  EXPECT_EQ(fieldCount(fileNumber("hosts"_sr)), 1);
  // varGet leaves its result on the temporary stack, where TopNum reads it, so the mark is
  // released only after the comparison.
  uint16_t mark = tempMark();
  ASSERT_CODE(varGet("hosts"_sr), 0);
  EXPECT_EQ(NumToInt(TopNum()), fileNumber("hosts"_sr));
  tempRelease(mark);
  procrunDisconnect();
  EXPECT_EQ(sqlCurrentConnection(), nullptr);
}

TEST_F(ProcrunConnectTest, AFailureIsWrittenToStandardErrorAndGivesItsCode) {
  commandLine("procrun /sqlhost:'" + host() + "' /database:'" + database + "' /user:'nobody_here'");
  testing::internal::CaptureStderr();
  // The code is held in a variable so that the capture can end before anything is checked.
  RunCode code = procrunConnect();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_CODE(code, rc::SqlError);
  EXPECT_NE(err.find("SQLERROR"), std::string::npos) << err;
  EXPECT_NE(err.find("role \"nobody_here\" does not exist"), std::string::npos) << err;
}

}  // namespace
