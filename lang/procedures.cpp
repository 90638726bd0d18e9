// Procedure files, assignment targets, array variables, dot constants and number literals.
#include "lang/procedures.h"

#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/strconvert.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/wholefile.h"
#include "core/blocks.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "core/vararrays.h"
#include "lang/variables.h"

namespace {

// An element area above this is refused with 145: a text array of 65535
// elements of 65535 bytes would otherwise ask for 4 GiB.
constexpr uint32_t kMaxElementBytes = 16u << 20;
// It can serve as "no such index" because arrayCreate refuses more than 65535 elements, so the
// highest index that can exist is 65534.
constexpr uint16_t kNoIndex = 0xFFFF;

// The descriptor of one array, element `number` of variable array 6.
struct ArrayDescriptor {
  uint16_t kind;
  uint16_t elementSize;
  uint16_t dimensions;
  // Product of the sizes, from 2 to 65535. A linear position is valid while it is below this.
  uint16_t total;
  // Each entry is the highest index plus one, since indexes start at 0: bounds 2 and 3 are kept as
  // 3 and 4.
  uint16_t sizes[kMaxDimensions];
  // The block from BlockNew, owned through the stored descriptor; local copies of the descriptor
  // share this pointer and must not free it.
  uint8_t* elements;
  uint32_t capacity;
  uint32_t position;  // the fill writer
  // Halts a fill at its first failed write. arrayFill sets it back to 0 before storing the
  // descriptor, or the next fill would write nothing.
  RunCode code;
};

struct DotConstant {
  StrRef name;
  int32_t value;
};

// Names stand without their leading dot. Values must not be negative, because dotConstant answers
// -1 for an unknown name.
constexpr DotConstant kDotConstants[] = {
    {"envron"_sr, 0},      {"lang"_sr, 0},        {"cmdline"_sr, 1},    {"apname"_sr, 2},
    {"apdesc"_sr, 3},      {"docpath"_sr, 5},     {"docroot"_sr, 5},    {"helppath"_sr, 7},
    {"funclist"_sr, 8},    {"butlabels"_sr, 9},   {"maskparms"_sr, 10}, {"dbconn"_sr, 11},
    {"host"_sr, 13},       {"datem"_sr, 100},     {"datey"_sr, 10000},  {"envvar"_sr, 9},
    {"maincond"_sr, 1},    {"pdfhead"_sr, 3},     {"dialog"_sr, 7},     {"aux"_sr, 31},
    {"scrbuf"_sr, 32},     {"fsel"_sr, 33},       {"wret"_sr, 34},      {"fnparm"_sr, 35},
    {"usrfil"_sr, 36},     {"fileln"_sr, 37},     {"usrfif"_sr, 38},    {"usrstr"_sr, 15},
    {"lang_id"_sr, 2},     {"top"_sr, 36},        {"next"_sr, 16},      {"previous"_sr, 20},
    {"bottom"_sr, 32},     {"noprint"_sr, 8192},  {"iscgi"_sr, 16384},  {"compat_fwd"_sr, 64},
    {"compat_ser"_sr, 2048}, {"buffers"_sr, 6},   {"sysmsg"_sr, 9},
};

// Indexes of an element reference: the trailing numeric arguments, and the
// string argument before them (the element template of a new text array).
struct Indexes {
  uint16_t count;
  uint16_t values[kMaxArguments];
  bool hasText;
  StrRef text;  // pushed on the stack
};

// The length test keeps the copy within bounds and also catches a number that has no descriptor
// yet. `d` may be used only after true.
bool readDescriptor(uint16_t number, ArrayDescriptor* d) {
  StrRef bytes = arrayGet(kArrayDescriptors, number);
  if (bytes.len != sizeof(ArrayDescriptor)) return false;
  std::memcpy(d, bytes.ptr, sizeof(ArrayDescriptor));
  return d->elements != nullptr;
}

// Stores the raw bytes, pointer included, so a changed local copy has no effect on the array until
// it is passed here.
RunCode storeDescriptor(uint16_t number, const ArrayDescriptor& d) {
  return arraySet(kArrayDescriptors, number, &d, sizeof d);
}

// Evaluates the element's group as arguments; the template text (if any)
// is left pushed. List 35 is back at its length in every case.
RunCode evalIndexes(const ScanState& element, Indexes* out) {
  // Evaluation may nest, so list 35 can already hold the arguments of an outer call; this call's
  // items start at `base`.
  uint16_t base = listCount(list::Arguments);
  ArgTypes types{};
  ScanState after = scanOver(kEmpty);
  RunCode code = EvalArguments(element, argSpec::All, types, after);
  out->count = 0;
  out->hasText = false;
  if (!isError(code)) {
    // Walks back over the numeric types to find where the trailing indexes begin. For ("ab",2,3)
    // the types are 1,0,0, `first` goes from 3 to 1, the indexes are 2 and 3, and argument 1 is
    // the template.
    uint16_t first = types.count;
    while (first > 0 && types.bytes[2 * (first - 1)] == 0) --first;
    for (uint16_t k = first; k < types.count; ++k) {
      StrRef item = listGet(list::Arguments, static_cast<uint16_t>(base + k));
      bool empty = item.len == 0 || (item.len == 1 && item.ptr[0] == kEmptyArgument);
      // An index that 16 bits cannot hold (negative or above 65535) lies
      // beyond every array instead of wrapping into it.
      int64_t index = empty ? kNoIndex : NumToInt(numFromValue(item));
      // NumToInt rounds half away from zero, so with _PRECIS 2 an index of 2.5 (stored as 250)
      // selects element 3. A blank index arrives here as kNoIndex already.
      out->values[out->count++] = index < 0 || index > kNoIndex ? kNoIndex : static_cast<uint16_t>(index);
    }
    if (first > 0) {
      StrRef item = listGet(list::Arguments, static_cast<uint16_t>(base + first - 1));
      if (item.len == 1 && item.ptr[0] == kEmptyArgument) item = kEmpty;
      // The template has to go onto the stack because the trim below removes its item from list
      // 35.
      code = tempPush(item);
      if (code == 0) {
        out->hasText = true;
        out->text = tempTop();
      }
    }
  }
  // Must also run after a failure, since EvalArguments leaves the arguments it managed to evaluate
  // on the list.
  listTrim(list::Arguments, base);
  // EvalArguments returns the argument count on success, so a non-error code is turned into 0 for
  // callers that test for 0.
  return isError(code) ? code : 0;
}

// Row-major position in unsigned 32-bit arithmetic, so that a position
// beyond the array never wraps back into it; indexes missing at the front
// read as 65535. Once the position passes 65535 it is beyond every total and
// is given as it is: below that bound each step stays under 2^32.
uint32_t linearPosition(const ArrayDescriptor& d, const Indexes& ix) {
  // With sizes 3 and 4, indexes (1,2) give 0*3+1 = 1, then 1*4+2 = 6. A single index 2 is taken as
  // the last one: the missing first reads 65535, and 65535*4+2 lies far beyond the total of 12.
  uint32_t position = 0;
  for (uint16_t k = 0; k < d.dimensions && position <= 0xFFFF; ++k) {
    // Aligns the indexes to the right, so with more indexes than dimensions the surplus ones at
    // the front are ignored.
    int32_t from = static_cast<int32_t>(ix.count) - (d.dimensions - k);
    uint32_t index = from >= 0 ? ix.values[from] : kNoIndex;
    position = position * d.sizes[k] + index;
  }
  return position;
}

// The caller must have checked `position` against the total. Integers are widened to the 8-byte
// number form; a numeric element is pushed as its stored bytes, which relies on memory holding the
// least significant byte first, as PushNum writes it.
RunCode pushElement(const ArrayDescriptor& d, uint16_t position) {
  const uint8_t* at = d.elements + uint32_t{position} * d.elementSize;
  if (d.kind == varkind::Integer) {
    int16_t v;
    std::memcpy(&v, at, sizeof v);
    return PushNum(IntToNum(v));
  }
  return tempPush(strMake(reinterpret_cast<const char*>(at), d.elementSize));
}

RunCode writeElement(const ArrayDescriptor& d, uint16_t position, StrRef value) {
  if (RunCode code = strValid(value)) return code;
  uint8_t* at = d.elements + uint32_t{position} * d.elementSize;
  switch (d.kind) {
    // With _PRECIS 2, 2.75 is 275 and is stored as 2, and -2.75 as -2. The cast keeps the low 16
    // bits, so 40000 becomes -25536.
    case varkind::Integer: {
      // Truncated toward zero, unlike the rounding of integer variables.
      int16_t v = static_cast<int16_t>(ShiftDecimals(numFromValue(value), numPrecision(), 0));
      std::memcpy(at, &v, sizeof v);
      return 0;
    }
    case varkind::Numeric: {
      NumValue v = numFromValue(value);
      std::memcpy(at, &v, sizeof v);
      return 0;
    }
    // Elements have a fixed length: a longer value is cut, and a shorter one replaces just the
    // front. Writing "XY" over "abcdef" leaves "XYcdef".
    case varkind::String:
      std::memcpy(at, value.ptr, value.len < d.elementSize ? value.len : d.elementSize);
      return 0;
    default:
      return rc::SyntaxError;
  }
}

RunCode outOfBounds() {
  errorRecord(rc::DataOutBound, 0);
  return rc::DataOutBound;
}

// The name followed by "(", pushed.
StrRef elementName(StrRef token) {
  // The "(" keeps an array apart from a plain variable of the same name, and arrayRead strips it
  // again to find that variable's kind.
  if (RunCode code = tempConcat(token, "("_sr)) return strError(code);
  return tempTop();
}

// Creates "_#(" (257 numbers) when it has no storage yet.
RunCode ensureHashArray() {
  // The storage has to exist before an assignment to it, because arrayWrite does not create
  // arrays.
  static constexpr StrRef kName = "_#("_sr;
  uint16_t number = arrayNumber(kName);
  if (number == kNoVar) number = varAdd(kName, varkind::ArrayElement);
  if (number == kNoVar) return rc::InternalError;
  if (arrayHasStorage(number)) return 0;
  uint16_t bound = 256;
  return arrayCreate(number, varkind::Numeric, 1, &bound, kEmpty);
}

}  // namespace

// A name known under another kind also gives kNoVar, so its number is never used to look up an
// array descriptor.
uint16_t arrayNumber(StrRef name) {
  VarRef ref = varFind(name);
  return ref.kind == varkind::ArrayElement ? ref.number : kNoVar;
}

bool arrayHasStorage(uint16_t number) {
  ArrayDescriptor d;
  return number != kNoVar && readDescriptor(number, &d);
}

uint16_t arrayTotal(StrRef name) {
  ArrayDescriptor d;
  uint16_t number = arrayNumber(name);
  return number != kNoVar && readDescriptor(number, &d) ? d.total : 0;
}

// `indexValues` are highest indexes, not sizes. Call this for a number without storage: a former
// descriptor is replaced without its block being freed.
RunCode arrayCreate(uint16_t number, uint16_t kind, uint16_t indexCount, const uint16_t* indexValues,
                    StrRef textInit) {
  if (indexCount > kMaxDimensions) return rc::DimStructError;
  uint16_t size;
  switch (kind) {
    case varkind::Integer: size = 2; break;
    case varkind::Numeric: size = 8; break;
    // The template's length becomes the element length. A missing template, passed as a carried
    // code, gives size 0 and is refused below.
    case varkind::String: size = strValid(textInit) ? 0 : textInit.len; break;
    default: return rc::TypeMismatch;
  }
  ArrayDescriptor d{};
  d.kind = kind;
  d.elementSize = size;
  d.dimensions = indexCount;
  // Sizes and total in 32 bits: an array of more than 65535 elements (a
  // dimension of 65536 among them) is refused instead of wrapping to a
  // smaller one.
  uint32_t total = 1;
  // The loop test runs before each multiplication, so the largest product is 65535*65536, which
  // still fits 32 bits.
  for (uint16_t k = 0; k < indexCount && total <= 0xFFFF; ++k) total *= uint32_t{indexValues[k]} + 1;
  if (total > 0xFFFF) return rc::OutOfMemory;
  // A total of 1 means no index was given or each bound was 0; neither makes an array.
  if (total == 1 || size == 0) return rc::SyntaxError;
  // The total check has already limited each size to 65535, so the cast loses nothing.
  for (uint16_t k = 0; k < indexCount; ++k) d.sizes[k] = static_cast<uint16_t>(indexValues[k] + 1);
  d.total = static_cast<uint16_t>(total);
  d.capacity = uint32_t{d.total} * size;
  if (d.capacity > kMaxElementBytes) return rc::OutOfMemory;
  d.elements = BlockNew(blockTag::Arrays, d.capacity);
  if (d.elements == nullptr) return rc::OutOfMemory;
  if (kind == varkind::String)
    for (uint32_t at = 0; at < d.capacity; at += size) std::memcpy(d.elements + at, textInit.ptr, size);
  // Until the descriptor is stored nothing else holds the block, so it must be freed here on
  // failure.
  if (RunCode code = storeDescriptor(number, d)) {
    BlockFree(blockTag::Arrays, d.elements);
    return code;
  }
  return 0;
}

// Reading an unknown array creates it with the given indexes as its bounds. A first read of (2,3)
// makes 3*4 = 12 elements and then returns position 2*4+3 = 11, the last one.
RunCode arrayRead(StrRef name, const ScanState& element) {
  if (RunCode code = strValid(name)) return code;
  if (name.len < 2 || name.ptr[name.len - 1] != '(') return rc::SyntaxError;
  TempScope scope;
  Indexes ix;
  RunCode code = evalIndexes(element, &ix);
  if (code == 0 && ix.count > kMaxDimensions) code = rc::DimStructError;
  // Looked up after the indexes were evaluated, so an array that an index expression has just
  // created is found and not created again.
  uint16_t number = code ? kNoVar : arrayNumber(name);
  if (code == 0 && number == kNoVar) {
    number = varAdd(name, varkind::ArrayElement);
    if (number == kNoVar) {
      code = rc::InternalError;
    } else {
      // The element kind comes from the plain variable: array "A(" takes the kind of "A".
      uint16_t kind = varKind(strMake(name.ptr, name.len - 1));
      code = arrayCreate(number, kind, ix.count, ix.values, ix.hasText ? ix.text : strError(rc::Undefined));
      if (code) errorDetail(code, name, true);
    }
  }
  ArrayDescriptor d;
  if (code == 0 && !readDescriptor(number, &d)) code = outOfBounds();
  uint32_t position = code ? 0 : linearPosition(d, ix);
  if (code == 0 && position >= d.total) code = outOfBounds();
  if (code == 0) code = pushElement(d, static_cast<uint16_t>(position));
  if (code) return code;
  return strValid(scope.result(tempTop()));
}

RunCode arrayWrite(StrRef name, const ScanState& element, StrRef value) {
  if (RunCode code = strValid(name)) return code;
  if (RunCode code = strValid(value)) return code;
  TempScope scope;
  ArrayDescriptor d;
  uint16_t number = arrayNumber(name);
  // Unlike arrayRead, an assignment never creates the array; without storage it fails before any
  // index is evaluated.
  if (number == kNoVar || !readDescriptor(number, &d)) return rc::DimStructError;
  Indexes ix;
  RunCode code = evalIndexes(element, &ix);
  if (code == 0 && ix.count > kMaxDimensions) code = rc::DimStructError;
  uint32_t position = code ? 0 : linearPosition(d, ix);
  if (code == 0 && position >= d.total) code = outOfBounds();
  if (code == 0) code = writeElement(d, static_cast<uint16_t>(position), value);
  if (code) return code;
  // The result is the assigned value, not the stored element: 2.75 put into an integer array
  // stores 2 but yields 2.75.
  return strValid(scope.result(value));
}

// Takes a row-major position counted from 0 instead of an index group, and does not create the
// array.
RunCode arrayReadAt(StrRef name, uint16_t position) {
  ArrayDescriptor d;
  uint16_t number = arrayNumber(name);
  if (number == kNoVar || !readDescriptor(number, &d) || position >= d.total) return outOfBounds();
  return pushElement(d, position);
}

RunCode arrayWriteAt(StrRef name, uint16_t position, StrRef value) {
  ArrayDescriptor d;
  uint16_t number = arrayNumber(name);
  if (number == kNoVar || !readDescriptor(number, &d)) return rc::DimStructError;
  if (position >= d.total) return outOfBounds();
  RETURN_IF_ERROR(writeElement(d, position, value));
  return tempPush(value);
}

RunCode arrayFill(StrRef name, StrRef value, uint16_t first, uint16_t count) {
  if (RunCode code = strValid(value)) return code;
  ArrayDescriptor d;
  uint16_t number = arrayNumber(name);
  if (number == kNoVar || !readDescriptor(number, &d)) return rc::DataOutBound;
  // Held in 32 bits so that stepping past 65535 cannot wrap to the start of the array.
  uint32_t position = first;
  uint32_t written = 0;
  // A count reaching past the end is cut without an error: with 10 elements, first 8 and count 5
  // write positions 8 and 9.
  while (written < count && position < d.total && d.code == 0) {
    d.code = writeElement(d, static_cast<uint16_t>(position), value);
    ++position;
    ++written;
  }
  // Kept as a byte offset: stopping at position 10 with 8-byte elements stores 80.
  d.position = position * d.elementSize;
  RunCode code = d.code;
  d.code = 0;
  // A failure to store the descriptor takes precedence over the write's own code.
  RETURN_IF_ERROR(storeDescriptor(number, d));
  return code;
}

RunCode assignTarget(const ScanState& left, const ScanState& right) {
  // The evaluated right side must be on top of the stack on entry. The mark is taken above it, so
  // releasing to the mark leaves the value in place.
  StrRef value = tempTop();
  StrRef token = scanToken(left);
  uint16_t mark = tempMark();
  // Tested first because this target is written as a function call yet assigns to an array
  // element.
  if ((left.flags & tokenClass::Call) && left.function == fn::ArrayHash) {
    RETURN_IF_ERROR(ensureHashArray());
    RunCode code = arrayWrite("_#("_sr, left, value);
    if (isError(code)) tempRelease(mark);
    return code;
  }
  if (left.flags & tokenClass::Element) {
    StrRef name = elementName(token);
    RunCode code = strValid(name);
    if (code == 0) code = arrayWrite(name, left, value);
    if (isError(code)) {
      tempRelease(mark);
      return code;
    }
    // Drops the array name pushed by elementName from beneath the result.
    return strValid(tempReleasePush(mark, tempTop()));
  }
  if (left.flags & tokenClass::Brace) {
    if (!hookGet(hook::BraceAssign)) return rc::FeatureRemoved;
    uint16_t type = right.flags & tokenClass::String;
    // The hook receives text in both cases; `type` tells it whether the value was a string or a
    // number.
    StrRef shown = type ? value : NumToText(numFromValue(value));
    if (RunCode code = strValid(shown)) return code;
    // Taken after the number's text was pushed, so that text is not mistaken for a value pushed by
    // the hook.
    uint16_t before = tempMark();
    RunCode code = hookCall(hook::BraceAssign, HookCall{token, shown, hookmode::Assign, type});
    if (code == kHookNotMine) code = rc::FeatureRemoved;
    if (isError(code)) {
      tempRelease(mark);
      return code;
    }
    // A hook that pushed its own value makes it the result.
    if (tempMark() > before) return strValid(tempReleasePush(mark, tempTop())) ? rc::OutOfMemory : code;
    // The hook pushed nothing: removing the converted text brings the assigned value back to the
    // top as the result.
    tempRelease(mark);
    return code;
  }
  if (!(left.flags & tokenClass::Variable)) return rc::SyntaxError;
  // Nothing is converted on assignment to a variable; both sides must agree on being a string or
  // not.
  if ((left.flags & tokenClass::String) != (right.flags & tokenClass::String)) return rc::TypeMismatch;
  return varSet(token, value);
}

RunCode systemArrayRead(const ScanState& element) {
  StrRef token = scanToken(element);
  uint16_t mark = tempMark();
  // Names without a leading underscore are ordinary arrays and go to arrayRead, which may create
  // them.
  if (token.len == 0 || token.ptr[0] != '_') {
    StrRef name = elementName(token);
    RunCode code = strValid(name);
    if (code == 0) code = arrayRead(name, element);
    if (code) {
      tempRelease(mark);
      return code;
    }
    return strValid(tempReleasePush(mark, tempTop()));
  }
  if (!hookGet(hook::SystemArrays)) return tempPush(kEmpty);
  Indexes ix;
  RETURN_IF_ERROR(evalIndexes(element, &ix));
  // The hook gets just the first index; -1 says it was absent, blank or outside 16 bits.
  int32_t first = ix.count > 0 && ix.values[0] != kNoIndex ? static_cast<int16_t>(ix.values[0]) : -1;
  // evalIndexes may have left a template text pushed, so the hook's answer is recognised by growth
  // beyond this later mark.
  uint16_t answerMark = tempMark();
  RunCode code = hookCall(hook::SystemArrays, HookCall{token, kEmpty, hookmode::Read, first});
  // A name the hook does not know reads as the empty string, just as when no hook is set.
  if (code == kHookNotMine) {
    tempRelease(mark);
    return tempPush(kEmpty);
  }
  if (code == 0) {
    StrRef text = tempMark() > answerMark ? tempTop() : kEmpty;
    // The hook answers in text; this pushes it in the form that the variable's kind calls for.
    code = varPushTyped(varKind(token), text);
  }
  if (isError(code) || code != 0) {
    tempRelease(mark);
    return code;
  }
  return strValid(tempReleasePush(mark, tempTop()));
}

RunCode braceRead(const ScanState& token) {
  StrRef text = scanToken(token);
  if (!hookGet(hook::BraceRead)) {
    errorDetail(rc::FeatureRemoved, text, true);
    return rc::FeatureRemoved;
  }
  TempScope scope;
  RunCode code = hookCall(hook::BraceRead, HookCall{text, kEmpty, hookmode::Read, token.flags});
  if (code == kHookNotMine) code = rc::FeatureRemoved;
  if (isError(code)) return code;
  // A hook that succeeds without pushing gives the empty string, which a numeric token then reads
  // as 0.
  if (tempMark() == scope.mark) RETURN_IF_ERROR(tempPush(kEmpty));
  if (!(token.flags & tokenClass::String)) {
    RunCode pushed = PushNum(TextToNum(tempTop()));
    if (pushed) return pushed;
  }
  if (RunCode kept = strValid(scope.result(tempTop()))) return kept;
  // A non-error status from the hook is passed on along with the value.
  return code;
}

int32_t dotConstant(StrRef name) {
  for (const DotConstant& c : kDotConstants)
    if (strEquals(c.name, name)) return c.value;
  return -1;
}

RunCode constantOrNumber(StrRef token) {
  if (RunCode code = strValid(token)) return code;
  // Digits sort below 'A', so ".5" stays a number while ".next" is looked up and pushes 16, which
  // is 1600 with _PRECIS 2.
  if (token.len >= 2 && token.ptr[0] == '.' && token.at(1) >= 'A') {
    StrRef name = strMake(token.ptr + 1, token.len - 1);
    int32_t value = dotConstant(name);
    if (value >= 0) return PushNum(IntToNum(value));
    // An unknown name goes on without its dot and reads as 0, because no digit stands at its
    // start.
    token = name;
  }
  return PushNum(TextToNum(token));
}

RunCode runProcedureFile(StrRef path, uint16_t flags, StrRef prefix) {
  if (RunCode code = strValid(path)) return code;
  TempScope scope;
  StrRef expanded = pathExpand(path);
  if (RunCode code = strValid(expanded)) return code;
  StrRef found = expanded.len ? findInFolders(listGet(list::Environment, env::AppFolders), expanded) : kEmpty;
  // A carried code or an empty path passes through unread, so the checks below handle both.
  StrRef text = strValid(found) || found.len == 0 ? found : fileReadText(found, ";"_sr);
  if (strValid(text) == 0 && strValid(prefix) == 0 && prefix.len > 0 && text.len > 0) {
    // Removes the qualifier from names in the text: with prefix "app", "app.run" becomes "run".
    StrRef pattern = strConcat(prefix, "."_sr);
    text = strValid(pattern) ? pattern : strReplace(text, pattern, kEmpty, false);
  }
  if (RunCode code = strValid(text)) return isError(code) ? code : 0;
  // A file that was not found and one that is empty are treated alike: success, unless MustExist
  // is set.
  if (text.len == 0) {
    RunCode code = 0;
    if (flags & procFlag::MustExist) {
      code = errorFail(rc::FileNotFound, area::ExecRunTime, expanded);
    }
    return code;
  }
  // Compacting the text where it lies spares the evaluator a second copy of
  // a file that may fill half the stack.
  RunCode code = text.ptr == tempTop().ptr ? 0 : tempPush(text);
  if (code == 0) {
    // Works in place on the top of the stack, which is why the text was pushed above if it was not
    // there already.
    uint16_t compacted = compactExpression(tempTopBytes(), tempTop().len);
    // Moves the shortened text down over the path strings and the uncompacted copy, leaving the
    // evaluator more room on the stack.
    text = tempReleasePush(scope.mark, strMake(tempTop().ptr, compacted));
    code = strValid(text);
  }
  if (code == 0) code = EvalStatus(text);
  return code;
}
