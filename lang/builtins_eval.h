// Built-in functions that evaluate texts themselves: conditional choice, repeated sums, templates, macros.
#pragma once

// Plugs the routines of "CHK#", "CHK$", "FN#ACUM", "EXP$" and "MACRO$" into
// the function table (routines are process-wide; installing twice is
// harmless).
//
// "CHK#"/"CHK$" and "EXP$" get only their first argument evaluated and go on
// through the rest of the call themselves; "FN#ACUM" reads all its argument
// texts. Arguments that are not chosen are never evaluated. Evaluation
// errors (128 and above) stop the routine and are its code; a chosen value of
// the other type than the name's suffix gives 125 with the empty value.
// The counted form of "FN#ACUM" never counts its loop variable past 32767.
void builtinsEvalInstall();
