// procrun: runs expressions (-e TEXT) and procedure files (-f FILE) of the language.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/procrun_form.h"
#include "core/messages.h"
#include "flow/runtime.h"
#include "core/tempstack.h"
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
  // Only a form needs the window system; expressions run without it.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--form") == 0) {
      windowsStart();
      break;
    }
  RunCode first = procrunStart(argc, argv);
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
