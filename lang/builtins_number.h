// Built-in functions on numbers and dates: reading numbers, masks, date display and the "_#" array.
#pragma once

// Plugs the routines of "FN#VALN", "FN$MASK", "FN$DATE" and "_#" into the
// function table (routines are process-wide; installing twice is harmless).
//
// Each routine checks its argument count (147 outside its range) and its
// argument types (128), and pushes one value; codes of 128 and above from
// value formatting and calendar dates (164 for a missing file of "FN$DATE")
// pass through. "_#" reads 0 while the array "_#" has no storage, and gives
// 168 for an element outside it.
void builtinsNumberInstall();
