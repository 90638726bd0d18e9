// Benchmark of the data layer on PostgreSQL: a keyed walk over 10000 rows and
// the catalog load of 29 tables, each as a ratio against psql reading the
// same rows in one query, measured in the same run (targets: the walk within
// 10x, the catalog load within 3x). The server comes from PGHOST/PGPORT/PGUSER and psql from PATH;
// the program makes its own scratch databases and drops them at the end.
#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "flow/runtime.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/records.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

extern char** environ;

namespace {

constexpr int kRows = 10000;
constexpr int kTables = 29;
constexpr int kRuns = 5;  // counted runs of the short measurements, after one warm-up

char navDatabase[64];
char catalogDatabase[64];
const char* host = "";
const char* user = "postgres";
PGconn* admin = nullptr;

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(double* values, int count) {
  std::sort(values, values + count);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

PGconn* openDatabase(const char* database) {
  const char* keys[] = {"dbname", "client_encoding", "connect_timeout", nullptr};
  const char* values[] = {database, "UTF8", "10", nullptr};
  PGconn* connection = PQconnectdbParams(keys, values, 0);
  if (PQstatus(connection) != CONNECTION_OK) {
    std::fprintf(stderr, "cannot connect to %s (PGHOST/PGPORT): %s", database, PQerrorMessage(connection));
    PQfinish(connection);
    return nullptr;
  }
  return connection;
}

bool exec(PGconn* connection, const char* sql) {
  PGresult* result = PQexec(connection, sql);
  ExecStatusType status = PQresultStatus(result);
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "%s\n%s", sql, PQerrorMessage(connection));
  PQclear(result);
  return ok;
}

// The runtime as procrun has it, logging nowhere.
bool runtimeStart(int argc, char** argv) {
  if (RunCode code = runtimeInit(static_cast<uint16_t>(argc), argv, systemInit, nullptr)) {
    std::fprintf(stderr, "runtime start-up failed: %u\n", code);
    return false;
  }
  listSet(list::Language, lang9::LogPath, "/dev/null"_sr);
  return true;
}

void reportFailure(const char* what, RunCode code) {
  StrRef detail = errorDetailText();
  std::fprintf(stderr, "%s failed with %u: %.*s\n", what, code, detail.ptr ? detail.len : 0,
               detail.ptr ? detail.ptr : "");
}

RunCode connectTo(const char* database, uint16_t options) {
  return sqlConnect(strFromText(host), strFromText(database), strFromText(user), ""_sr, options, EvalStatus);
}

// ---- Scratch data

// 10000 rows on the key (grp, num): 100 groups of 100 numbers.
bool createNavTable() {
  PGconn* db = openDatabase(navDatabase);
  if (db == nullptr) return false;
  bool ok = exec(db,
                 "CREATE TABLE nav (grp varchar(8), num integer, name varchar(40), amount numeric(10,2),"
                 " day date, PRIMARY KEY (grp, num));"
                 "INSERT INTO nav SELECT 'G' || lpad((n / 100)::text, 3, '0'), n % 100, 'item ' || n,"
                 " n * 1.25, date '2024-01-01' + n % 365 FROM generate_series(0, 9999) AS n;"
                 "CREATE INDEX nav_plain ON nav (grp, num); ANALYZE nav;");
  PQfinish(db);
  return ok;
}

// 29 tables of 10 columns of the mapped types, each with 2 indexes.
bool createCatalogTables() {
  PGconn* db = openDatabase(catalogDatabase);
  if (db == nullptr) return false;
  bool ok = true;
  for (int t = 1; t <= kTables && ok; ++t) {
    char sql[768];
    std::snprintf(sql, sizeof sql,
                  "CREATE TABLE t%02d (id integer PRIMARY KEY, code varchar(10), name varchar(40),"
                  " amount numeric(12,2), qty smallint, total bigint, day date, \"FECHA\" varchar(8),"
                  " note text, rate double precision);"
                  "CREATE INDEX t%02d_code ON t%02d (code, day DESC);",
                  t, t, t);
    ok = exec(db, sql);
  }
  PQfinish(db);
  return ok;
}

bool createDatabases() {
  char sql[128];
  for (const char* name : {navDatabase, catalogDatabase}) {
    std::snprintf(sql, sizeof sql, "CREATE DATABASE %s", name);
    if (!exec(admin, sql)) return false;
  }
  return createNavTable() && createCatalogTables();
}

void dropDatabases() {
  char sql[128];
  for (const char* name : {navDatabase, catalogDatabase}) {
    std::snprintf(sql, sizeof sql, "DROP DATABASE IF EXISTS %s WITH (FORCE)", name);
    exec(admin, sql);
  }
}

// ---- psql

const char* psqlArgs[] = {"psql", "-X", "-q", "-A", "-t", "-d", navDatabase,
                          "-c", "SELECT * FROM nav ORDER BY grp, num", nullptr};

// One whole psql process with its output thrown away; its wall time, or -1
// when it could not run or failed.
double psqlOnce() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto start = std::chrono::steady_clock::now();
  int failed =
      posix_spawnp(&pid, "psql", &actions, nullptr, const_cast<char* const*>(psqlArgs), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double wall = seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
}

// The number of rows psql prints (the warm-up, which checks the query).
int psqlRowCount() {
  char command[256];
  std::snprintf(command, sizeof command, "psql -X -q -A -t -d %s -c 'SELECT * FROM nav ORDER BY grp, num'",
                navDatabase);
  FILE* out = popen(command, "r");
  if (out == nullptr) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(out)) != EOF;) lines += c == '\n';
  return pclose(out) == 0 ? lines : -1;
}

// Median wall time of psql reading the rows in one query; -1 on failure.
double psqlTime() {
  int rows = psqlRowCount();
  if (rows != kRows) {
    std::fprintf(stderr, "psql read %d rows, not %d\n", rows, kRows);
    return -1;
  }
  double times[kRuns];
  for (double& t : times)
    if ((t = psqlOnce()) < 0) return -1;
  return median(times, kRuns);
}

// ---- readRecord

// Reads the file from its first record to the end along its current key; the
// wall time and the records read, checking that each key value follows the
// one before.
bool walk(uint16_t file, double& wall, int& records) {
  char previous[64] = {};
  uint16_t previousLen = 0;
  records = 0;
  auto start = std::chrono::steady_clock::now();
  for (uint16_t flags = readFlag::First;; flags = readFlag::Next) {
    uint16_t mark = tempMark();
    RunCode status = readRecord(file, flags, ""_sr, ""_sr);
    if (status == readStatus::NotFound) {
      tempRelease(mark);
      break;
    }
    if (status != readStatus::Read) {
      tempRelease(mark);
      reportFailure("readRecord", status);
      return false;
    }
    StrRef key = currentKeyValue(file, currentKey(file));
    bool ordered = strValid(key) == 0 && key.len <= sizeof previous &&
                   (records == 0 || key.len != previousLen || std::memcmp(key.ptr, previous, key.len) > 0);
    if (!ordered) {
      tempRelease(mark);
      std::fprintf(stderr, "readRecord: record %d is out of key order\n", records + 1);
      return false;
    }
    std::memcpy(previous, key.ptr, key.len);
    previousLen = key.len;
    tempRelease(mark);
    ++records;
  }
  wall = seconds(start);
  return true;
}

// Connects to the walk's database and opens nav; its file number, 0 on failure.
uint16_t openNav() {
  RunCode code = connectTo(navDatabase, sqlOpt::LoadColumns);
  if (code != 0) {
    reportFailure("sqlConnect", code);
    return 0;
  }
  uint16_t file = fileNumber("nav"_sr);
  if (file == 0 || keyCount(file) < 1 || openFile(file, openMode::Read) != 0) {
    std::fprintf(stderr, "the table nav is not an open numbered file with a key\n");
    return 0;
  }
  return file;
}

void closeNav(uint16_t file) {
  closeFile(file);
  sqlDisconnect();
}

// The walk along `key` with the given _SYSCOMPAT; the wall time, -1 on failure.
double navigationTime(uint16_t key, int16_t sysCompat) {
  uint16_t file = openNav();
  if (file == 0) return -1;
  setCurrentKey(file, key);
  sysIntSet(sysvar::SysCompat, sysCompat);
  double wall = 0;
  int records = 0;
  bool ok = walk(file, wall, records);
  sysIntSet(sysvar::SysCompat, 0);
  closeNav(file);
  if (ok && records != kRows) {
    std::fprintf(stderr, "readRecord read %d records, not %d\n", records, kRows);
    ok = false;
  }
  return ok ? wall : -1;
}

// The SQL statements that one record of the walk costs: the "sqlError:"
// lines that _TRACE 4 logs over the first 100 records. -1 on failure.
double statementsPerRecord() {
  constexpr int kCounted = 100;
  char path[] = "/tmp/hostsync-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  close(fd);
  uint16_t file = openNav();
  bool ok = file != 0 && listSet(list::Language, lang9::LogPath, strFromText(path)) == 0;
  sysIntSet(sysvar::Trace, 4);
  for (int n = 0; ok && n < kCounted; ++n) {
    uint16_t mark = tempMark();
    ok = readRecord(file, n == 0 ? readFlag::First : readFlag::Next, ""_sr, ""_sr) == readStatus::Read;
    tempRelease(mark);
  }
  sysIntSet(sysvar::Trace, 1);
  listSet(list::Language, lang9::LogPath, "/dev/null"_sr);
  if (file != 0) closeNav(file);
  int statements = 0;
  if (FILE* log = std::fopen(path, "rb")) {
    char line[1024];
    while (std::fgets(line, sizeof line, log) != nullptr)
      statements += std::strstr(line, "sqlError: ") != nullptr;
    std::fclose(log);
  }
  unlink(path);
  return ok ? static_cast<double>(statements) / kCounted : -1;
}

// ---- Catalog load

// Whether the load declared every table with its 10 fields and 2 keys.
bool loadedWhole() {
  bool whole = numFileCount() == kTables;
  for (uint16_t file = 1; whole && file <= kTables; ++file)
    whole = fieldCount(file) == 10 && keyCount(file) == 2;
  if (!whole) std::fprintf(stderr, "the catalog load gave %u files, not all with 10 fields and 2 keys\n",
                           numFileCount());
  return whole;
}

// Median wall time of sqlConnect to the catalog database with `options`, each
// run in a fresh runtime (the load runs only while no file is declared).
double connectTime(int argc, char** argv, uint16_t options) {
  double times[kRuns];
  for (int run = -1; run < kRuns; ++run) {  // run -1 warms up
    runtimeShutdown();
    if (!runtimeStart(argc, argv)) return -1;
    auto start = std::chrono::steady_clock::now();
    RunCode code = connectTo(catalogDatabase, options);
    double wall = seconds(start);
    if (code != 0) {
      reportFailure("sqlConnect", code);
      return -1;
    }
    if (options != 0 && !loadedWhole()) return -1;
    sqlDisconnect();
    if (run >= 0) times[run] = wall;
  }
  return median(times, kRuns);
}

void printRow(const char* what, double wall, double psql, const char* note) {
  std::printf("%-44s %11.1f ms %10.2f   %s\n", what, wall * 1e3, wall / psql, note);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* h = std::getenv("PGHOST")) host = h;
  if (const char* u = std::getenv("PGUSER")) user = u;
  std::snprintf(navDatabase, sizeof navDatabase, "hsbench_%d_nav", static_cast<int>(getpid()));
  std::snprintf(catalogDatabase, sizeof catalogDatabase, "hsbench_%d_catalog", static_cast<int>(getpid()));
  admin = openDatabase("postgres");
  if (admin == nullptr) return 1;
  if (!runtimeStart(argc, argv)) {
    PQfinish(admin);
    return 1;
  }

  bool ok = createDatabases();
  double psql = ok ? psqlTime() : -1;
  double walkTime = psql > 0 ? navigationTime(1, 0) : -1;
  double walkCompat = walkTime > 0 ? navigationTime(1, 1) : -1;
  double walkPlain = walkCompat > 0 ? navigationTime(2, 0) : -1;
  double statements = walkPlain > 0 ? statementsPerRecord() : -1;
  double load = statements > 0 ? connectTime(argc, argv, sqlOpt::LoadColumns) : -1;
  double bare = load > 0 ? connectTime(argc, argv, 0) : -1;
  ok = bare > 0;

  if (ok) {
    char note[96];
    std::printf("data layer: %d rows on a key of two fields (varchar, integer); %d tables of 10 columns"
                " and 2 indexes\n",
                kRows, kTables);
    std::printf("%-44s %14s %10s\n", "", "wall", "/ psql");
    printRow("psql: the rows in one query (whole process)", psql, psql, "median of 5");
    std::snprintf(note, sizeof note, "one run, %.3f ms a record; target 10", walkTime * 1e3 / kRows);
    printRow("readRecord next, first to end (primary key)", walkTime, psql, note);
    std::snprintf(note, sizeof note, "one run, %.3f ms a record", walkCompat * 1e3 / kRows);
    printRow("  the same, _SYSCOMPAT 1 (no NULLS clauses)", walkCompat, psql, note);
    std::printf("  SQL statements a record: %.2f (traced over the first 100)\n", statements);
    std::snprintf(note, sizeof note, "one run, %.3f ms a record", walkPlain * 1e3 / kRows);
    printRow("  along a non-unique index (a query a read)", walkPlain, psql, note);
    printRow("sqlConnect with the catalog load", load, psql, "median of 5; target 3");
    printRow("  sqlConnect alone", bare, psql, "median of 5");
  }

  runtimeShutdown();
  dropDatabases();
  PQfinish(admin);
  return ok ? 0 : 1;
}
