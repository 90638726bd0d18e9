// procrun's form words: "--form TITLE FORMTEXT" runs a form; "--shot FILE.png" pictures it instead.
#pragma once

#include "core/runcode.h"

// When argv[i] is "--form": runs RunForm (flags 0x4040) on the two words after
// it and writes four lines to standard output: the last key, the values, the
// condition and the code (decimal). With "--shot FILE" after them the form is
// shown, pictured into FILE (PNG) at its first paint and closed without input
// (code 122; 131 when the picture cannot be written). `i` moves to the last
// word taken and `code` receives the form's code; missing words give 158 and
// write nothing. Without a display the code is 143 (the Qt backend must have
// been installed before, as procrun's main does). With `code` null the words
// are only skipped (for the command-line filter: a form text's " /NAME=..."
// options must not become settings). False, with nothing done, for any other
// word.
bool procrunFormWord(int argc, char** argv, int& i, RunCode* code);
