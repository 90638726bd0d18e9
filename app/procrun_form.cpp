// procrun's form words: "--form TITLE FORMTEXT" runs a form; "--shot FILE.png" pictures it instead.
#include "app/procrun_form.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/tempstack.h"
#include "ui/controls.h"
#include "ui/formrun.h"
#include "ui/platform/platform.h"
#include "flow/windows.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

const char* shotPath = nullptr;
bool shotSaved = false;

// The form has painted once: its picture goes to the file and the form is
// closed as its close box would close it.
void pictureForm(WinHandle form) {
  const QtPlugin* qt = windowsQt();
  shotSaved = qt != nullptr && qt->picture(form, shotPath);
  WinClose(form);
}

void pictureLate() {
  if (WinHandle top = WinTop(); top && !shotSaved) pictureForm(top);
}

bool operand(const char* word, StrRef& out) {
  size_t length = std::strlen(word);
  if (length > 0xFFFF) return false;
  out = strMake(word, static_cast<uint16_t>(length));
  return true;
}

void writeLine(StrRef text) {
  if (strValid(text) == 0 && text.len) std::fwrite(text.ptr, 1, text.len, stdout);
  std::fputc('\n', stdout);
}

}  // namespace

bool procrunFormWord(int argc, char** argv, int& i, RunCode* codeOut) {
  if (std::strcmp(argv[i], "--form") != 0) return false;
  StrRef title, form;
  if (i + 2 >= argc || !operand(argv[i + 1], title) || !operand(argv[i + 2], form)) {
    i = argc - 1;
    if (codeOut) *codeOut = rc::BadCommandLine;
    return true;
  }
  i += 2;
  bool shot = i + 2 < argc && std::strcmp(argv[i + 1], "--shot") == 0;
  if (shot) i += 2;
  if (codeOut == nullptr) return true;
  RunCode& code = *codeOut;
  shotPath = shot ? argv[i] : nullptr;
  shotSaved = false;

  // Should no paint ever come, the form is pictured and closed anyway.
  if (shot && platformOpen() != nullptr) {
    FormPaintedSet(pictureForm);
    if (const QtPlugin* qt = windowsQt()) qt->after(10000, pictureLate);
  }
  uint16_t mark = tempMark();
  FormResult result = RunForm(title, form, formflag::System);
  FormPaintedSet(nullptr);
  code = result.code;
  if (shot && code == rc::UserCanceled && !shotSaved) {
    code = errorRecord(rc::FileIo, area::Screens);
    std::fprintf(stderr, "the picture of the form could not be written to %s\n", shotPath);
  }
  std::printf("%u\n", static_cast<unsigned>(result.lastKey));
  writeLine(result.values);
  writeLine(result.condition);
  std::printf("%u\n", static_cast<unsigned>(code));
  std::fflush(stdout);
  tempRelease(mark);
  return true;
}
