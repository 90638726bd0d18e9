// Scratch-database fixture: each test gets its own database on the test server.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "support/test_support.h"

// Connects to the server named by PGHOST/PGPORT/PGUSER (the test command
// starts one), creates a database of its own for the test and drops it
// afterwards. A server that cannot be reached fails the test.
class PgTest : public RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs SQL on the test database through a connection of the fixture (UTF8,
  // not the system under test); fails the test on error.
  void exec(const std::string& sql);
  // The first cell of a query on the fixture's connection ("" for none).
  std::string scalar(const std::string& sql);
  // Connects the system under test to the test database.
  RunCode connect(uint16_t options = 0, RunCode (*hook)(StrRef) = nullptr);
  // The log file of this test, and its content so far.
  std::string logText() const;
  // The statements traced ("sqlError:" lines) from offset `from` of the log
  // on, reads (SELECT) left out, each as "<code> <statement>".
  std::vector<std::string> tracedWrites(size_t from) const;

  static std::string host();
  static std::string user();

  std::string database;
  std::string logPath;
  PGconn* admin = nullptr;  // on database "postgres"
  PGconn* local = nullptr;  // on the test database
};

// Lines handed to the table hook by the catalog load.
extern std::vector<std::string> hookLines;
RunCode recordHookLine(StrRef line);
