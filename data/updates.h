// SQL update scripts: the pending "update_??.sql" scripts, run once per host and database, with markers.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Runs the pending scripts for the host and database of environment item 11
// (the first connection): runSqlUpdatesFor of that item.
RunCode runSqlUpdates();
// Runs, on the current connection, every script named "update_" + two bytes
// + ".sql" whose marker file (sqlUpdateMarkerName in sqlUpdateMarkerFolder)
// does not exist: those of the first folder of environment item 5 when it
// names one, else those of the installation's folder (HOSTSYNC_UPDATES_DIR)
// and then of "updates" in the user's configuration folder; each folder in
// byte order of the names. A script named like one that already ran is not
// run again. The first script that fails ends the run with its code;
// scripts after it wait for the next start. 0 when nothing failed (no folder
// or no script included).
RunCode runSqlUpdatesFor(StrRef credentials);
// Runs one script as one SQL text: one transaction unless the script holds
// its own transaction commands; a transaction the script leaves open or
// failed is rolled back (a script that succeeded yet leaves one open fails
// with 162). With a marker path, the marker is created before the script
// runs (131 with the script path as detail, script not run, when it cannot
// be) and afterwards holds the line "sqlupdate: NAME error: TEXT" (the
// script's file name and the text of its code); a marker that cannot be
// written turns a success into 131. Codes below 128 count as success (0).
// An unreadable script gives its read code and writes no marker. 162 is
// shown to the user before it is returned. The marker line is logged with
// _TRACE bit 4 or 32, or bit 1 and an error.
RunCode runSqlScript(StrRef scriptPath, StrRef markerPath);
// The folder of the markers: "updates" in the user's state folder, made
// when missing. Pushed; the codes of userFolder.
StrRef sqlUpdateMarkerFolder();
// The marker's file name: host, ".", database, ".", script. Bytes of the host
// and the database that could leave the data folder or hide in a name ("/",
// "\", "%", control bytes) are written as "%" and two hex digits, so the
// name stays one file of that folder. Pushed.
StrRef sqlUpdateMarkerName(StrRef host, StrRef database, StrRef script);
