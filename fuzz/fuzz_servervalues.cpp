// Fuzz target: values and messages from the server: result cells read into a record, server message texts.
//
// Input: two bytes of flags (low byte first: bit 0 a second row, bit 1 the
// row also into the saved record, bit 2 cells compared without their
// trailing blanks), then cells (UTF-8, as the server sends them) separated
// by zero bytes, row by row over the five columns of the table of
// fuzz_table.h (a missing cell is NULL). The cells make a query result as
// the client library would hand it over; row 0 is read into the record,
// every cell is read as a value and compared with it, looked up as a column
// name and quoted as a literal and an identifier, and the first cell is read
// as a server message.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tempstack.h"
#include "data/connection.h"
#include "data/records.h"
#include "data/sqlvalue.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_table.h"

namespace {

constexpr uint16_t kTwoRows = 1;
constexpr uint16_t kIntoSaved = 2;
constexpr uint16_t kBlanksAside = 4;

// The result of a query over the table's columns, cells from `cells`.
PGresult* makeResult(const std::vector<std::string>& cells, int rows) {
  PGresult* result = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  if (result == nullptr) return nullptr;
  static char names[kFuzzTableFields][8] = {"code", "name", "fecha", "price", "qty"};
  PGresAttDesc columns[kFuzzTableFields] = {};
  for (int c = 0; c < kFuzzTableFields; ++c) {
    columns[c].name = names[c];
    columns[c].format = 0;
    columns[c].typlen = -1;
    columns[c].atttypmod = -1;
  }
  bool made = PQsetResultAttrs(result, kFuzzTableFields, columns) != 0;
  for (int r = 0; made && r < rows; ++r)
    for (int c = 0; made && c < kFuzzTableFields; ++c) {
      size_t n = static_cast<size_t>(r) * kFuzzTableFields + c;
      char* value = n < cells.size() ? const_cast<char*>(cells[n].data()) : nullptr;
      made = PQsetvalue(result, r, c, value, value ? static_cast<int>(cells[n].size()) : -1) != 0;
    }
  if (!made) {
    PQclear(result);
    return nullptr;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  std::vector<std::string> cells(1);
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0)
      cells.emplace_back();
    else
      cells.back().push_back(static_cast<char>(data[i]));
  }
  int rows = flags & kTwoRows ? 2 : 1;
  FuzzRun run;
  if (!run.ready || !fuzzDeclareTable() || openRecordBuffer(1) != 0) return 0;
  PGresult* result = makeResult(cells, rows);
  if (result == nullptr) return 0;
  sqlKeepResult(0, result);

  uint16_t mark = tempMark();
  loadRow(1, flags & kIntoSaved ? rowOpt::IntoCurrent | rowOpt::IntoSaved : rowOpt::IntoCurrent, 0, 0);
  if (tempMark() != mark) __builtin_trap();
  for (int r = 0; r <= rows; ++r)
    for (uint16_t c = 0; c <= kFuzzTableFields; ++c) {
      StrRef value = sqlValue(r, c, 0);
      if (strValid(value) == 0) sqlCellEquals(r, c, 0, value, flags & kBlanksAside);
      fuzzCheckResult(mark, value);
    }
  for (const std::string& cell : cells) {
    StrRef text{cell.data(), static_cast<uint16_t>(cell.size() > 0xFFFF ? 0xFFFF : cell.size())};
    sqlColumn(text, 0);
    fuzzCheckResult(mark, sqlQuoteText(text));
    fuzzCheckResult(mark, sqlQuoteIdent(text));
  }
  fuzzCheckResult(mark, sqlServerText(cells[0].c_str()));
  return 0;
}
