// procrun: runs expressions (-e TEXT) and procedure files (-f FILE) of the language.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/procrun_form.h"
#include "core/messages.h"
#include "flow/runtime.h"
#include "flow/windows.h"
#include "core/tempstack.h"
#include "flow/langload.h"
#include "flow/options.h"
#include "flow/procrun_connect.h"
#include "lang/evaluator.h"
#include "lang/procedures.h"

namespace {

bool isOption(const char* word) { return std::strcmp(word, "-e") == 0 || std::strcmp(word, "-f") == 0; }

// The run-time for the runner, with every word that is not an option or its
// operand as the command line (item 1).
RunCode procrunStart(int argc, char** argv) {
  std::vector<const char*> words;
  words.push_back(argc > 0 ? argv[0] : "procrun");
  for (int i = 1; i < argc; ++i) {
    // A form text's own " /NAME=..." options are not settings of the runner.
    if (procrunFormWord(argc, argv, i, nullptr)) continue;
    if (isOption(argv[i])) {
      ++i;
    } else {
      words.push_back(argv[i]);
    }
  }
  return runtimeInit(static_cast<uint16_t>(words.size()), words.data(), systemInit, nullptr);
}

void writeLine(StrRef text) {
  if (text.len) std::fwrite(text.ptr, 1, text.len, stdout);
  std::fputc('\n', stdout);
}

// An operand longer than a counted string can hold is refused, not cut.
RunCode operandText(const char* word, StrRef* out) {
  size_t length = std::strlen(word);
  if (length > 0xFFFF) return rc::StringTooLong;
  *out = strMake(word, static_cast<uint16_t>(length));
  return 0;
}

RunCode runExpression(const char* word) {
  StrRef text;
  RunCode code = operandText(word, &text);
  uint16_t mark = tempMark();
  StrRef result = code ? strError(code) : EvalText(text);
  code = strValid(result);
  if (code == 0) {
    writeLine(result);
  } else {
    std::printf("#%u\n", static_cast<unsigned>(code));
  }
  tempRelease(mark);
  return code;
}

RunCode runFile(const char* word) {
  StrRef path;
  if (RunCode code = operandText(word, &path)) return code;
  return runProcedureFile(path, procFlag::MustExist, kEmpty);
}

constexpr const char* kUsage =
    "Usage: procrun [WORD]...\n"
    "Runs expressions and procedure files of the language.\n"
    "\n"
    "  -e TEXT               evaluate TEXT and print its value (\"#CODE\" when it fails)\n"
    "  -f FILE               run the procedure file FILE\n"
    "  --form TITLE FORM     run a form and print its last key, values, condition and code\n"
    "  --shot FILE.png       (after --form) picture the form at its first paint and close it\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "\n"
    "Every other word is part of the command line the procedures read; with the setting\n"
    "/database: procrun connects first (/sqlhost:, /user:; passwords from libpq's sources).\n"
    "The exit status is the first error's code (255 for codes above 255).\n";

void reportError(RunCode code) {
  std::fflush(stdout);
  uint16_t mark = tempMark();
  StrRef message = errorMessage(code);
  if (strValid(message)) message = errorNameEnglish(code);
  std::fwrite(message.ptr, 1, message.len, stderr);
  std::fputc('\n', stderr);
  tempRelease(mark);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("procrun %s\n", optionsVersion());
    return 0;
  }
  // Only a form needs the window system; expressions run without it.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--form") == 0) {
      windowsStart();
      break;
    }
  RunCode first = procrunStart(argc, argv);
  // Without the English text (or room for it) the built-in Spanish messages stand.
  if (first == 0) langLoadForLocale();
  if (isError(first)) {
    reportError(first);
  } else if (RunCode connected = procrunConnect(); isError(connected)) {
    first = connected;  // its message is already on standard error
  } else {
    first = 0;
    for (int i = 1; i < argc; ++i) {
      if (RunCode form = 0; procrunFormWord(argc, argv, i, &form)) {
        if (isError(form) && first == 0) {
          first = form;
          reportError(form);
        }
        continue;
      }
      if (!isOption(argv[i])) continue;
      bool expression = argv[i][1] == 'e';
      RunCode code;
      if (i + 1 >= argc) {
        code = rc::BadCommandLine;
        if (expression) std::printf("#%u\n", static_cast<unsigned>(code));
      } else {
        code = expression ? runExpression(argv[++i]) : runFile(argv[++i]);
      }
      if (isError(code) && first == 0) {
        first = code;
        reportError(code);
      }
    }
  }
  std::fflush(stdout);
  procrunDisconnect();
  runtimeShutdown();
  windowsStop();
  return exitStatus(first);
}
