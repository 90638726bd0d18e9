// Built-in functions on files and streams: sizes and record counts, reading, writing, parameter files.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Plugs the routines of "FN#FLEN", "READ$" and "WRITE" into the function
// table (routines are process-wide; installing twice is harmless). File
// names are expanded (pathExpand) before use.
//
// - "FN#FLEN"(name): hook slot 28 first (see below); otherwise the size of
//   the file in bytes, 0 for a folder or a file that cannot be opened.
// - "READ$"(file name or stream; [offset = 0]; [count = -1]): the file's bytes
//   from `offset` (count -1: to the end), or from a stream (count -1 one line;
//   count 0 the character 26 at the end of the stream, else the empty text).
//   A failed read of any kind gives the empty text with code 0 and leaves the
//   error record and its detail as they were.
// - "WRITE"(file name or stream; offset; text): refused by _SAFE (see
//   fileWriteAllowed) with 175 and nothing written. Otherwise the write's code
//   is the value, as a number (0 on success): offset -2 the parameter-file
//   update, -3 replaces the file's content, -1 appends, others write there; an
//   empty name writes the text to the log; a stream number outside 0..39 gives
//   151. With tracing on for the code (category 32) a log line holds the
//   code's text, ":", the error detail, ":" and the quoted name.
//
// Hook slot 28 (record count of a numbered file) is asked with
// HookCall::name = the name. It answers 163 ("not mine"), or pushes the count
// as a number and returns 0; a pushed -1 also means "not mine". Codes of 128
// and above are the result.
void builtinsFilesInstall();

// Whether _SAFE lets the system write to `path` (the empty path for a
// stream). With bit 256 set, only with bit 512 set too and `path` inside the
// folder text of environment item 5 (an empty folder text admits every path):
// it begins with the folder at a separator, has no ".." segment, its parent
// folder really lies in the folder (links resolved) and it is not itself a
// link. 0, or 175 recorded (area Streams) with "folder:path" as error detail.
RunCode fileWriteAllowed(StrRef path);

// The parameter-file update of "WRITE" with offset -2. `names` is a comma
// list of variable names (commas inside parentheses and quotes do not
// split). Each name is evaluated and written as an assignment line
// (AssignmentText: quoted for a text name, array elements included), bits 1
// and 2 of `mode` trimming the value on the left and right; then the lines of the
// old file (read with its line ends as ";") whose name before "=" is not
// listed follow unchanged, a line beginning with "_$(" continuing until one
// ends with ")". Lines are separated by CR LF, or ";" with bit 4 of `mode`.
// The new content replaces the old in one step (a failed write leaves the
// old file whole), then the file is run as a procedure. Gives 0, or the code
// of the read (164 a folder), an evaluation (128 and above), the write (131)
// or the run.
RunCode paramFileUpdate(StrRef path, StrRef names, uint16_t mode);
