// Built-in functions: installs the routine of every built-in function.
#pragma once

// Plugs every built-in routine (text, numbers, evaluating, system, files,
// sorting, fields) into the function table. Safe to call again.
void builtinsInstall();
