// Variables and system variables: the named store of integers, numbers and texts.
#include "lang/variables.h"

#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/blocks.h"
#include "core/hooks.h"

namespace {

// Created in this order so that each system variable has its fixed number.
constexpr StrRef kIntegerSystemVars =
    "_AUXSTAT,_RELRES,_CURFIL,_CUREDFLD,_DEVHIG=24,_DEVWID=80,_DEVLIN,_DEVPOS,_DEVPAG,_CURROW,_STAT,"
    "_LASTKEY=4,_SGN,_UPSTAT=1,_IER,_SYSCOMPAT,_SQLSTK,_COUNT,_HCOUNT,_ADMSTAT,_COMPAT,_SCRSTAT,_LMAX,"
    "_LNUM,_LLST,_HNUM,_SAFE,_LB=128,_AUX,_KEYMAP,_SERIAL,_TRACE=1,_PRECIS=2,_BYEAR=2000,_BKYEAR=80,_DX,"
    "_INHND,_OUTHND,_FLDS,_CFLD,_DOCST,_WMAXROW,_BUTTSTYLE,_SEPCHR,_VER,_LANG,_USER01,_USER02,_USER03"_sr;
constexpr StrRef kStringSystemVars = "_ACUM$,_ACUMX$,_LTEXT$"_sr;

// Named string constants: the n-th name reads as the n-th zero-separated text.
constexpr StrRef kConstantNames = "lf$,lx$,tab$,pchr$,qtd$,qts$,null$,mo$,mc$,pch$"_sr;
// The length is given explicitly because the text contains zero bytes. The two adjacent zeros
// after the single quote make item 7 empty, so `null$` reads as the empty text; `pch$`, the tenth
// name, takes the final backslash.
constexpr StrRef kConstantTexts{"\r\n\0\n\0\t\0\\\0\"\0'\0\0[\0]\0\\", 19};

// Strings of list 12 holding each kind's comma list of names.
constexpr uint16_t kIntegerNames = 0;
constexpr uint16_t kNumericNames = 1;
constexpr uint16_t kStringNames = 2;
constexpr uint16_t kArrayNames = 3;
constexpr uint16_t kNoList = 0xFFFF;

// NoStore shares the integer list so that a name with "@" can still be looked up; varAdd refuses
// that kind, so such a name is never added.
uint16_t nameList(uint16_t kind) {
  switch (kind) {
    case varkind::NoStore:
    case varkind::Integer:
      return kIntegerNames;
    case varkind::Numeric:
      return kNumericNames;
    case varkind::String:
      return kStringNames;
    case varkind::ArrayElement:
      return kArrayNames;
    default:
      return kNoList;
  }
}

// The length test comes first because memchr must not be given a null pointer, even for zero
// bytes.
bool contains(StrRef s, char c) { return s.len && std::memchr(s.ptr, c, s.len) != nullptr; }

// The constant's text, or a StrRef carrying 2 when the name is none.
StrRef constantText(StrRef name) {
  // The byte after the dot must be at least "A" (65), so a name such as ".5$" is rejected before
  // the lookup.
  if (name.len < 2 || name.ptr[0] != '.' || name.at(1) < 65) return strError(rc::EndOfFile);
  uint16_t n = strItemFind(kConstantNames, StrRef{name.ptr + 1, static_cast<uint16_t>(name.len - 1)}, ',');
  if (n == 0) return strError(rc::EndOfFile);
  // Name and text share one position counted from 1: ".tab$" is found as item 3 and gives the
  // third text, a tab.
  return strItemSpan(kConstantTexts, '\0', n);
}

bool servedByHook(StrRef name) { return name.len && name.ptr[0] == '_' && hookGet(hook::SystemVariables); }

// Ends an assignment: the value (its copy just above `mark`) stays as the
// one result unless the code is an error.
RunCode finishAssign(uint16_t mark, StrRef copy, RunCode code) {
  // On an error everything above `mark` goes, the copy included, so a failed assignment leaves the
  // stack as it found it.
  if (isError(code)) {
    tempRelease(mark);
    return errorRecord(code, area::VarNmAssign);
  }
  StrRef result = tempReleasePush(mark, copy);
  if (RunCode failed = strValid(result)) return errorRecord(failed, area::VarNmAssign);
  // A code that is nonzero but no error still reaches the caller, with the value pushed.
  return code;
}

// Copies the value, offers it to the hook, then finds or creates the variable and stores by kind.
// The result left on the stack is the copy as it was given, not the rounded or cut value that an
// integer variable keeps.
RunCode assign(StrRef name, StrRef value, bool askHook) {
  if (RunCode code = strValid(name)) return errorRecord(code, area::VarNmAssign);
  if (RunCode code = strValid(value)) return errorRecord(code, area::VarNmAssign);
  uint16_t mark = tempMark();
  // The value may lie in a list or an array that the store moves.
  if (RunCode code = tempPush(value)) return errorRecord(code, area::VarNmAssign);
  StrRef copy = tempTop();

  if (askHook && servedByHook(name)) {
    RunCode code = hookCall(hook::SystemVariables, HookCall{name, copy, hookmode::Assign, 0});
    // Any answer except kHookNotMine settles the assignment, errors included, and the store below
    // stays untouched.
    if (code != kHookNotMine) return finishAssign(mark, copy, code);
    // One entry above `mark` is the copy, which must survive; whatever the hook pushed on top of
    // it is dropped.
    tempRelease(static_cast<uint16_t>(mark + 1));
  }

  uint16_t kind = varKind(name);
  // This test precedes varAdd so that a name of an unassignable kind does not enter a list.
  if (kind != varkind::Integer && kind != varkind::String && kind != varkind::Numeric)
    return finishAssign(mark, copy, rc::SyntaxError);
  uint16_t number = varFind(name).number;
  if (number == kNoVar) number = varAdd(name, kind);
  if (number == kNoVar) return finishAssign(mark, copy, rc::VarNameError);

  RunCode code = 0;
  if (kind == varkind::Integer) {
    // Rounded at _PRECIS decimals, then kept to 16 bits.
    auto whole = static_cast<uint64_t>(NumToInt(numFromValue(copy)));
    // Only the low 16 bits are kept, read as signed: 70000 is stored as 4464 and 40000 as -25536.
    code = sysIntSet(number, static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF)));
  } else if (kind == varkind::Numeric) {
    code = sysNumSet(number, numFromValue(copy));
  } else {
    code = listSet(list::StrValues, number, copy);
  }
  return finishAssign(mark, copy, code);
}

}  // namespace

// The order of the tests decides when a name holds several markers, and a marker counts at any
// position: "A$(" is an array element, not a string.
uint16_t varKind(StrRef name) {
  if (strValid(name) || contains(name, '@')) return varkind::NoStore;
  if (contains(name, '(')) return varkind::ArrayElement;
  if (contains(name, '$')) return varkind::String;
  if (contains(name, '#')) return varkind::Numeric;
  return varkind::Integer;
}

VarRef varFind(StrRef name) {
  uint16_t kind = varKind(name);
  if (strValid(name) || name.len == 0) return VarRef{kind, kNoVar};
  // List positions count from 1 with 0 for "not found", while variable numbers count from 0:
  // `_RELRES`, second in its list, has number 1.
  uint16_t position = strItemFind(listGet(list::VarNames, nameList(kind)), name, ',');
  return VarRef{kind, position ? static_cast<uint16_t>(position - 1) : kNoVar};
}

// Does not check for duplicates, so look the name up with varFind first. A variable's number is
// its place in the list, which is why a name may only be appended.
uint16_t varAdd(StrRef name, uint16_t kind) {
  uint16_t which = nameList(kind);
  if (which == kNoList || kind == varkind::NoStore) return kNoVar;
  // A comma or a quote would split or hide items and renumber the variables.
  if (strValid(name) || name.len == 0 || contains(name, ',') || contains(name, '\'') || contains(name, '"'))
    return kNoVar;
  StrRef names = listGet(list::VarNames, which);
  uint16_t count = strItemCount(names, ',');
  // Summed in 32 bits, since two 16-bit lengths and a comma could wrap and slip past the limit
  // below.
  uint32_t joinedLen = uint32_t{names.len} + (names.len ? 1 : 0) + name.len;
  if (count >= 0xFFFE || joinedLen > 0xFFFF) return kNoVar;
  // The joined list and the copy that listSet takes must both fit on the stack.
  if (tempFree() < 2 * RoundUp4(joinedLen) + 8) return kNoVar;
  uint16_t mark = tempMark();
  StrRef joined = strJoin(names, ',', name);
  RunCode code = strValid(joined);
  if (code == 0) code = listSet(list::VarNames, which, joined);
  // The joined text lies on the temporary stack, so it may be released only after listSet has
  // taken it.
  tempRelease(mark);
  // The count was taken before appending, so it is the new name's number: with three names listed,
  // the fourth gets 3.
  return code ? kNoVar : count;
}

RunCode varGet(StrRef name) {
  if (RunCode code = strValid(name)) return code;
  uint16_t mark = tempMark();
  uint16_t kind = varKind(name);
  if (servedByHook(name)) {
    RunCode code = hookCall(hook::SystemVariables, HookCall{name, kEmpty, hookmode::Read, 0});
    if (code == 0) {
      // A hook may succeed without pushing anything; the mark tells, and the answer then counts as
      // the empty text.
      StrRef answer = tempMark() > mark ? tempTop() : kEmpty;
      code = varPushTyped(kind, answer);
      if (code) {
        tempRelease(mark);
        return code;
      }
      // The hook's answer and its converted form are both on the stack here; they are folded into
      // one result.
      StrRef result = tempReleasePush(mark, tempTop());
      return strValid(result);
    }
    // Leftovers of the hook are dropped both when it failed and when it declined; only a declined
    // name goes on to the store.
    tempRelease(mark);
    if (code != kHookNotMine) return code;
  }

  VarRef v = varFind(name);
  switch (kind) {
    case varkind::Integer:
      return PushNum(IntToNum(v.number == kNoVar ? 0 : sysInt(v.number)));
    case varkind::Numeric:
      return PushNum(v.number == kNoVar ? 0 : sysNum(v.number));
    case varkind::String: {
      StrRef constant = constantText(name);
      // Validity is tested, not length, because ".null$" is a real constant with an empty text.
      // Constants are tried before stored variables.
      if (strValid(constant) == 0) return tempPush(constant);
      return tempPush(v.number == kNoVar ? kEmpty : strVarGet(v.number));
    }
    default:
      return rc::SyntaxError;
  }
}

RunCode varSet(StrRef name, StrRef value) { return assign(name, value, true); }

RunCode varSetNumber(StrRef name, NumValue n) {
  uint16_t mark = tempMark();
  if (RunCode code = PushNum(n)) return errorRecord(code, area::VarNmAssign);
  RunCode code = varSet(name, tempTop());
  if (isError(code)) {
    tempRelease(mark);
    return code;
  }
  // varSet left its own result above the number pushed here, so the two are reduced to one.
  StrRef result = tempReleasePush(mark, tempTop());
  if (RunCode failed = strValid(result)) return failed;
  return code;
}

RunCode varPushTyped(uint16_t kind, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  switch (kind) {
    case varkind::Integer:
      return PushNum(IntToNum(static_cast<int16_t>(static_cast<uint16_t>(strToInt(text) & 0xFFFF))));
    case varkind::Numeric:
      return PushNum(TextToNum(text));
    case varkind::String:
      return tempPush(text);
    default:
      return rc::SyntaxError;
  }
}

RunCode sysVarsCreate() {
  for (StrRef names : {kIntegerSystemVars, kStringSystemVars}) {
    uint16_t count = strItemCount(names, ',');
    // Numbering restarts with each list, as integers and strings are numbered separately.
    for (uint16_t i = 1; i <= count; ++i) {
      StrRef item = strItemSpan(names, ',', i);
      uint16_t eq = strFindChar(item, 0, '=', true);
      StrRef name = eq == kNotFound ? item : StrRef{item.ptr, eq};
      // For "_DEVHIG=24" the sign is at 7, giving a name of 7 bytes and a default of 10 - 7 - 1 =
      // 2 bytes.
      StrRef defaultText =
          eq == kNotFound ? kEmpty : StrRef{item.ptr + eq + 1, static_cast<uint16_t>(item.len - eq - 1)};
      uint16_t mark = tempMark();
      RunCode code = varPushTyped(varKind(name), defaultText);
      // Created directly: a variable hook must not take over the defaults.
      if (code == 0) code = assign(name, tempTop(), false);
      // Released before the code is checked, so the stack is restored on failure too.
      tempRelease(mark);
      if (code) return code;
      // `i` counts from 1 and variable numbers from 0. On a repeated run the names are found where
      // they were, so the check still holds.
      if (varFind(name).number != i - 1) return errorRecord(rc::InternalError, area::VarNmAssign);
    }
  }
  return 0;
}
