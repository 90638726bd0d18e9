// PostgreSQL connection: connecting, the eight result slots and closing.
#pragma once

#include <libpq-fe.h>

#include <cstdint>

#include "core/strref.h"

// One of the process-wide slots: a connection and a kept query result. Several
// slots may hold the same connection (each then keeps one result of it).
struct SqlSlot {
  PGconn* connection;
  PGresult* result;
};

constexpr uint16_t kSqlSlots = 8;
// A slot argument meaning "the current slot" (_SQLSTK), or "choose one".
constexpr uint16_t kCurrentSlot = 0xFFFF;
constexpr uint16_t kNoSlot = 0xFFFF;

// Options of sqlConnect; 0x04 and 0x08 belong to the login and pass through.
namespace sqlOpt {
constexpr uint16_t LoadTables = 0x01;   // declare the public tables as numbered files
constexpr uint16_t LoadColumns = 0x02;  // ... with their columns and keys
constexpr uint16_t CloseFirst = 0x10;   // close the current connection first
}  // namespace sqlOpt

// Modes of sqlFreeSlot.
enum class SlotMode { Result, Connection };

// The table hook: runs one procedure line ("customers=3"); only codes of 128
// and above count as failure.
using TableHook = RunCode (*)(StrRef line);

// The time limit of every statement in seconds: the environment variable
// HOSTSYNC_STATEMENT_TIMEOUT (0 to 86400; 0 means no limit), else 30.
uint32_t sqlStatementTimeout();
// Runs a text as PQexec does (the last result, nullptr when none came), but
// waits for an answer at most the statement timeout and a margin of 5 s
// (counted again whenever the server sends anything). When that passes, the
// statement is cancelled, the connection closed (it is bad from then on),
// the error detail says so and the result is nullptr.
PGresult* sqlExecBounded(PGconn* connection, const char* text);

// Connects to `database` on `host` as `user` (empty: "guest"). The values go
// to the client library as they are (never through a connection text), with
// client_encoding UTF8 (values become Latin-1 one by one as they are read,
// data/encoding.h) and a connect timeout of 10 s unless PGCONNECT_TIMEOUT is
// set, the statement timeout set for the session (in the start-up options,
// after PGOPTIONS), TCP keepalives and a TCP user timeout of the statement
// timeout and the margin; the port and other defaults come from the
// environment. The new connection takes the current slot, or the first slot
// without a connection when the current one is in use (145 when none is
// free, nothing contacted). A host with a blank, a control byte or a quote,
// or any value holding a zero byte: 163 before connecting. A refused
// connection: 162 in area SQLCONNECT with the client library's message as
// the error detail, its slot emptied. On success bit 2048 of _AUXSTAT is set,
// and with sqlOpt::LoadTables or LoadColumns, while no numbered file exists,
// the table structures are loaded (loadSqlTables with `hook`; 156 without a
// database name) and their code is the result (162 when the connection was
// lost or abandoned meanwhile). With trace, the connection
// text (password masked) and the code are logged.
RunCode sqlConnect(StrRef host, StrRef database, StrRef user, StrRef password, uint16_t options,
                   TableHook hook);
// The same from "host,database,user,password" (one pair of enclosing quotes
// removed from each item; a comma inside quotes does not split).
RunCode sqlConnectList(StrRef list, uint16_t options, TableHook hook);
// Closes the current connection: every slot holding it is emptied of it
// (kept results stay), the current slot moves down over the run of slots
// below that held it, and the disconnect hook (the cursor table) runs.
// Without a connection only the hook runs. Gives 0.
RunCode sqlDisconnect();
// Closes every connection and releases every result; _SQLSTK becomes 0 (end
// of the run, tests).
void sqlCloseAll();
// Routine run by every sqlDisconnect (the cursor table frees itself there).
void sqlSetDisconnectHook(void (*hook)());

// The slot `n` (0 to 7). Any other number is an internal fault: the
// assertion "sqlControlFailure" stops the process. Public entries check slot
// arguments first and answer 168 instead.
SqlSlot& sqlSlot(uint16_t n);
// _SQLSTK; 65535 when it holds a number that is not a slot.
uint16_t sqlCurrentSlot();
// Makes `slot` current (kCurrentSlot keeps the current one). 0, or 168 for a
// number that is not a slot (nothing changes).
RunCode sqlSelectSlot(uint16_t slot);
// The connection of the current slot, nullptr when none (or a bad _SQLSTK).
PGconn* sqlCurrentConnection();
// Whether the last refused connection was refused by a busy or starting
// server even after the retry time (HOSTSYNC_CONNECT_RETRY seconds, default
// 60), or a statement found the server not answering since: asking the user
// for other credentials cannot help then.
bool sqlConnectBusy();
// Re-opens the current connection when the server dropped it, with the same
// session settings as the first opening; nothing when it is alive. 0 when the
// connection works again (or never broke), else 162.
RunCode sqlReconnect();

// Result mode: the first slot without a connection, or the first slot other
// than 0 holding the current connection without a result; that slot is given
// the current connection. Connection mode: the first slot without a
// connection, nothing written. kNoSlot when none.
uint16_t sqlFreeSlot(SlotMode mode);
// The lowest slot, not above the current one, holding the current
// connection (the current slot when none below it does).
uint16_t sqlConnectionSlot();
// Stores `result` in `slot` (below 8), releasing what the slot held.
void sqlKeepResult(uint16_t slot, PGresult* result);
// Releases the slot's result (kCurrentSlot: the current one); a bad slot or
// an empty one changes nothing.
void sqlReleaseResult(uint16_t slot);
// Rows of the slot's result (0 without one); the slot becomes current.
uint32_t sqlRowCount(uint16_t slot);
// The record actions' slot hook: 0 gives sqlFreeSlot in result mode, a slot
// number releases that slot's result and gives 0.
uint16_t sqlSlotHook(uint16_t slot);
