// The login form of the data layer, shown as a window of the form engine.
#pragma once

#include "core/strref.h"
#include "data/login.h"

// RunForm with the system flag; confirmed when the last key confirms.
LoginFormAnswer loginFormByWindow(StrRef title, StrRef form);
