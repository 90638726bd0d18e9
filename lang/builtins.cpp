// Built-in functions: installs the routine of every built-in function.
#include "lang/builtins.h"

#include "lang/builtins_eval.h"
#include "lang/builtins_fields.h"
#include "lang/builtins_files.h"
#include "lang/builtins_number.h"
#include "lang/builtins_system.h"
#include "lang/builtins_text.h"

void builtinsInstall() {
  builtinsTextInstall();
  builtinsNumberInstall();
  builtinsEvalInstall();
  builtinsSystemInstall();
  builtinsFilesInstall();
  builtinsFieldsInstall();
}
