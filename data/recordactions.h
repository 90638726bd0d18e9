// Record actions and file functions: the action words, field references in expressions and the file functions.
#pragma once

#include <cstdint>

#include "core/strref.h"

struct FieldInfo;  // data/numfiles.h; left out here so that any module can include this header

// ---- Record-action words
// Numbered 1 to 21 by their position; data-entry screens and "SORT$" name
// their movements with them.
inline constexpr StrRef kActionWords =
    "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL,OK,RUN,ESC"_sr;
namespace recordAction {
constexpr uint16_t New = 1, Top = 2, Previous = 3, Reload = 4, Next = 5, Bottom = 6, Find = 7, Save = 8;
constexpr uint16_t Insert = 9, Delete = 10, List = 11, Blist = 13;
}  // namespace recordAction
// The flags of every word without a movement of its own, and of unknown words.
constexpr uint16_t kOtherActionFlags = 0x00FF;

// The number of an action word, compared in upper case; a word not in the
// list is translated once through "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT". 0 when
// it is none (or the text carries a code). Nothing is left pushed.
uint16_t actionNumber(StrRef word);
// The 16-bit flags of action number `n` for the reads (low byte the
// movement: 0x01 new, 0x00 reload, 0x12 next, 0x16 previous, 0x20 last, 0x24
// first, 0x40 find); kOtherActionFlags for the others.
uint16_t actionFlagsOf(uint16_t n);
// actionFlagsOf(actionNumber(word)).
uint16_t actionFlags(StrRef word);

// ---- Field references
// Whether a token of an expression names a field: a plain name (no quote,
// "$", "#", "(") holding a full stop after its first byte whose part after the
// last full stop names a numbered file (NAME.3, TOTAL.invoices), or any token
// with "{" (NAME{3}; "{3}" names the file alone). 0 when it is no reference
// (nothing recorded); 1 when it is one, `out` filled (`out.number` 0 for a
// file alone); 147 or 161 (parseFieldRef) for a reference that does not
// parse.
RunCode recognizeFieldRef(StrRef token, FieldInfo& out);

// ---- Installation
// Fills hook slots 27 (database slots of "SQLCHILD"), 28 (record count of a
// file named by a text, for "FN#FLEN"), 29 and 30 (read and assign field
// references), 31 (recognise them among tokens); registers "COUNT", "IER",
// "FILEFIND", "FILELOCATE", "FILEREL" (4 arguments evaluated), "FILESEL" and
// "KEY$" as extension functions 31 to 37; then gives each numbered file
// whose name is a plain name of the language an integer variable, the name
// in lower case, holding its number. Runs only while slot 27 is empty, so a
// second call gives 0 and changes nothing. The first failing registration or
// assignment stops it with its code.
RunCode recordActionsInstall();

// The file functions, by their argument lists (files are numbers; an
// omitted or unknown file is the current file, _CURFIL). Statuses below 128
// (0 done, 1 other record, 2 not found or end of file, 5 duplicate...) are
// the numeric value of the call; codes of 128 and above are its result.
// - "COUNT"([file]; [expression]; [start]; [limit]; [key = 1]): the rows of
//   the file whose key lies from start to limit and that satisfy the
//   expression (translated to SQL).
// - "IER"([file]; [status = -1]): the file's last status, replaced first by a
//   status other than -1.
// - "FILEFIND"(value; [file]; [key = current]; [options]): a find by key
//   value; option 4 inserts a record with that key when it is missing and
//   finds it; option 8 reads the first record and then the next one that
//   satisfies the value as an expression.
// - "FILELOCATE"(word; [file]): the movement of an action word; "DEL"
//   deletes the current record. File 0 gives 0.
// - "FILEREL"(file; a; b; flags; procedure line...): the relational update;
//   the text after the fourth argument is not evaluated.
// - "FILESEL"(text) the open-files statement; (number) closes that stream;
//   (name; flags) opens a stream and gives its number.
// - "KEY$"([file]; [key = current]; [which = 1]; [segments = 0]): the key
//   value of the current (1) or saved (2) record, cut to its first segments.
