// Built-in functions on the run-time: environment, string lists, error record, clock, procedures, SQL slots.
#pragma once

#include <cstdint>

// Plugs the routines of "ENVRON$", "_$", "ERR", "TIME$", "EXEC$" and
// "SQLCHILD" into the function table (routines are process-wide; installing
// twice is harmless).
//
// Each routine checks its argument count (147 outside its range) and types
// (128), and pushes one value:
// - "ENVRON$"(name; [item]; [list]): one argument reads the process
//   environment (a name holding "_" whose first byte is "Z" or below) or a
//   command-line setting; with more, the key=value entry `name` of the text at
//   `item` of string list `list`, normalised as FN$TRIM's "FIT". 163 for an
//   empty name, 146 for an environment value longer than 65535 bytes.
// - "_$"([list = 30]; [item = 0]; [value]): lists 30 and above are stacks,
//   the others indexed; a value is stored first; item >= 0 reads (the top of
//   a stack), item < 0 pops |item| entries of a stack (147 on an indexed
//   list). 159 for a list that does not exist; warnings of the lists become 0.
// - "ERR"([argument]): no argument, the recorded error code; a text, the
//   result of evaluating it (type or code) as a number; a number, the error
//   record and detail cleared and a number of 128 to 65535 recorded with area
//   0. A failed argument gives 147.
// - "TIME$"([time]; [flags]): a time of milliseconds (empty: now; flag 0x80
//   a file's last-write time; flag 8 a text of seconds), as timeToText with
//   flags & 0x77; with flag 0x40 the empty text after waiting that long on the
//   process clock (a negative time does not wait).
// - "EXEC$"(name; [arguments]): a name with an extension and no arguments
//   runs the procedure file (only codes of 128 and above come back; the value
//   is the empty text); otherwise hook slot 1 (name, arguments) and the item
//   it adds to string list 30, popped; 148 with "EXEC$" as error detail when
//   the slot is empty.
// - "SQLCHILD"(expressions...): the dispatcher has taken a slot from hook 27
//   and evaluated the arguments there; the routine restores _CURROW and _IER,
//   sets _SQLSTK to the slot minus 1 (never below 0) and calls hook 27 with
//   HookCall::number = the slot, whose answer is the value (a code of 128 and
//   above is the result instead).
void builtinsSystemInstall();
