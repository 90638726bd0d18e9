// The "FN$FLDS" built-in function: the value of a variable, field or array element named by a token.
#pragma once

// Plugs the routine of "FN$FLDS"(name; [mode = 1]) into the function table
// (routines are process-wide; installing twice is harmless). The first
// argument is scanned as one token and never evaluated (anything after it up
// to its separator is skipped); the mode, when given, is evaluated as an
// integer (128 for a text). The value is always a text (numbers through
// NumToText):
// - a brace or field reference (class 8, hook slot 31 may make a name one)
//   with hook slot 29 filled: the text the hook pushes for (token, mode,
//   number = the class);
// - a name followed by "(" that is not a function: the array element or
//   system array (systemArrayRead);
// - a name that is no variable: hook slot 0 (token, mode); no hook, an empty
//   answer or "not mine" gives 147;
// - otherwise the variable's value.
void builtinsFieldsInstall();
