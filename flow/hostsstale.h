// Stale temporary files: what a killed write left beside the hosts file, removed by the next run.
#pragma once

#include "core/strref.h"

// How old a temporary file must be before it counts as left by a killed
// run: a live write touches its file far more often.
constexpr int kStaleSeconds = 60;

// Removes, in the folder of the hosts file at `target` (a link followed),
// every regular file named "." + the file's name + "." + six letters or
// digits (the temporary names of the replacing write) that belongs to this
// user and was last changed more than kStaleSeconds ago; each removal is
// logged. Gives how many were removed; failures are silent (a folder this
// user may not change is left to the elevated instance).
int hostsRemoveStale(StrRef target);
