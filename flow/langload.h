// The language of the messages: the installed English text, chosen by the locale.
#pragma once

#include "core/strref.h"

// Loads the English messages (the file "messages.en" beside the program, or
// in ../share/hostsync/ from it) as the language text, unless the locale
// asks for Spanish: HOSTSYNC_LANG ("en" or "es") decides when set, else the
// first of LC_ALL, LC_MESSAGES and LANG that is set, Spanish when it starts
// with "es". Without the file the built-in Spanish table stands. The code of
// storing the text (145 when it does not fit), else 0.
RunCode langLoadForLocale();
