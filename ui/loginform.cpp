// The login form of the data layer, shown as a window of the form engine.
#include "ui/loginform.h"

#include "ui/fieldkeys.h"
#include "ui/formrun.h"

LoginFormAnswer loginFormByWindow(StrRef title, StrRef form) {
  FormResult result = RunForm(title, form, formflag::System);
  return LoginFormAnswer{result.code, KeyConfirms(result.lastKey), result.values};
}
