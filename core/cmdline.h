// Command line and settings: the normalised command line, its words, its settings and its flags.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The command line is environment item 1 (string 1 of list 0): the program's
// path (quoted when it holds a blank), then the arguments. Settings are
// "/NAME:value" or "/NAME=value" (an unquoted value ends at ":", blank, "&"
// or "/" and reads in upper case; a quoted one keeps its case); flags are
// bare words after ":", blank, "&", "/" or "-", in any case.
// Texts are pushed as one new string on the temporary stack (mark /
// tempResult convention); an invalid input passes its code on.

// The named options, numbered by position (cmdOption); an item may hold
// alternatives separated by ";".
inline constexpr StrRef kCmdOptions =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,CONFIG,HOST,"
    "DATABASE,USER,PASSW,XPASSW,LOG,TIMEOUT,SET,EXCLUDE,DELAY"_sr;
namespace cmdOpt {
constexpr uint16_t Help = 1, ApName = 2, ApStart = 3, DPath = 4, ScrWid = 5, ScrHig = 6, Input = 7;
constexpr uint16_t Output = 8, File = 9, Index = 10, Device = 11, Run = 12, Mode = 13, Trace = 14;
constexpr uint16_t Config = 15, Host = 16, Database = 17, User = 18, Passw = 19, XPassw = 20, Log = 21;
constexpr uint16_t Timeout = 22, Set = 23, Exclude = 24, Delay = 25;
}  // namespace cmdOpt

// The flags, numbered by position (cmdFlag); alternatives separated by ";".
inline constexpr StrRef kCmdFlags = "verbose,reset,pause,confirm,watch,install-notify"_sr;
namespace cmdFlagNo {
constexpr uint16_t Verbose = 1, Reset = 2, Pause = 3, Confirm = 4, Watch = 5, InstallNotify = 6;
}  // namespace cmdFlagNo

// Flags of cmdProgram.
namespace cmdWord {
constexpr uint16_t Second = 1;      // the second word (a file name), not the program
constexpr uint16_t FolderOnly = 2;  // its folder part
}  // namespace cmdWord

// The normalised text: TABs outside quotes become blanks, runs of blanks
// outside quotes one blank, blanks and TABs trimmed at both ends.
StrRef cmdLineBuild(StrRef text);
// The command line of an argument vector: the program name (quoted with "
// when it holds a blank or TAB), then the arguments, joined by one blank; a
// last byte of code 13 or below is dropped; then normalised. 158 when the
// joined text would pass 65535 bytes; 163 for a null vector or element.
StrRef cmdLineBuildArgs(int count, const char* const* args);

// Environment item 1, pushed.
StrRef cmdLine();
// The first word (the program's path), or with cmdWord::Second the second
// word, empty when its first ":" or "=" stands elsewhere than at its second
// byte (so a setting is not taken for a file name); trimmed and unquoted;
// with cmdWord::FolderOnly reduced to its folder part.
StrRef cmdProgram(uint16_t flags);
// The text after the first word, leading blanks removed.
StrRef cmdArguments();
// The value of setting `name` (any case of the name is tried; see
// paramValueAnyCase); empty when absent. 163 for an empty name.
StrRef cmdSetting(StrRef name);
// n = 0: cmdArguments (); otherwise the setting of option n (the first
// alternative that has a value). 163 for a number beyond the list.
StrRef cmdOption(uint16_t n);
// Whether any alternative of flag n is present (false beyond the list).
bool cmdFlag(uint16_t n);
// Whether `name` stands in the command line as a flag: outside quotes, not
// at its start, after ":", blank, "&", "/" or "-" and followed by a blank or
// the end, compared in lower case. False for an empty name, or when the
// stack has no room for the lower-case copy.
bool cmdHas(StrRef name);
