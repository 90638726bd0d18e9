// Sorted tables: the "SORT$" built-in function, its tables of fixed-length records and list sorting.
#include "data/builtins_sort.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/recordactions.h"
#include "core/blocks.h"
#include "lang/builtins_text.h"
#include "lang/functions.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

// Multiplied by the first size argument of NEW as given, not by the record length: sizes 10 and 40
// give 2560 bytes, room for 64 records of 40, while 40 and 10 give 10240 bytes, room for 256.
constexpr uint32_t kInitialRecords = 256;
constexpr uint16_t kMaxRecords = 0xFFFF;
// A status rather than a failure: ADD still pushes a handle with it, and list sorting drops the
// item and goes on.
constexpr RunCode kDuplicateKey = 5;

// The place of a name in this list is its command number, so the order must match namespace
// command and the argument limits in sortCommand.
constexpr StrRef kCommands = "NEW,ADD,MOVE,GET,KILL"_sr;
namespace command {
constexpr uint16_t New = 1, Add = 2, Move = 3, Get = 4, Kill = 5;
}

namespace move {
// The action word is masked before it is compared, so a mix that equals none of the three values,
// such as 0x30, goes to the first record.
constexpr uint16_t Mask = 0x34, Next = 0x10, Previous = 0x14, Last = 0x20;
}

// The unpacked form of a handle, living for one call only. A command decodes the caller's handle
// into it, works on the block, and pushes a new handle if something changed; a change that is not
// pushed is lost to the caller, who must go on with the newest handle.
struct SortTable {
  uint8_t* address;
  uint32_t capacity;
  uint16_t keyLength;
  uint16_t recordLength;
  uint16_t count;
  uint16_t position;
  uint16_t flags;
};

// Field offsets inside the handle.
constexpr uint16_t kAtAddress = 0, kAtCapacity = 8, kAtKey = 12, kAtRecord = 14, kAtCount = 16;
constexpr uint16_t kAtPosition = 18, kAtFlags = 20;
static_assert(sizeof(uint8_t*) <= 8, "an address fits the handle");

// Pushes a copy of `s` and gives it, or the push's code.
StrRef pushCopy(StrRef s) {
  RunCode code = tempPush(s);
  return code ? strError(code) : tempTop();
}

// Copied bytewise because a handle is string data, which need not be aligned for a 16-bit read.
uint16_t read16(const char* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void write16(char* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

// The registry entry of a live table block at `address`, or nullptr. The
// handle is caller data, so its address is only ever compared, never used,
// until the registry vouches for it.
const BlockEntry* liveTable(const uint8_t* address) {
  const BlockEntry* entry = blockFind(address);
  return entry && entry->tag == blockTag::SortTable ? entry : nullptr;
}

// Reads and checks a handle: 147 unless it is 24 bytes naming a live table
// whose size and counts agree with it.
RunCode decodeHandle(StrRef handle, SortTable* t) {
  if (strValid(handle) || handle.len != kSortHandleSize) return rc::SyntaxError;
  uint8_t* address = nullptr;
  std::memcpy(&address, handle.ptr + kAtAddress, sizeof address);
  std::memcpy(&t->capacity, handle.ptr + kAtCapacity, sizeof t->capacity);
  t->address = address;
  t->keyLength = read16(handle.ptr + kAtKey);
  t->recordLength = read16(handle.ptr + kAtRecord);
  t->count = read16(handle.ptr + kAtCount);
  t->position = read16(handle.ptr + kAtPosition);
  t->flags = read16(handle.ptr + kAtFlags);
  const BlockEntry* entry = liveTable(address);
  // Growth changes the registered size, so a handle from before it no longer matches, even if the
  // block stayed at its address.
  if (entry == nullptr || entry->size != t->capacity) return rc::SyntaxError;
  if (t->recordLength == 0 || t->keyLength > t->recordLength) return rc::SyntaxError;
  // Widened first, as two 16-bit operands would multiply as int, and 65535 x 65535 passes its
  // range. This check is what lets recordAt go without bounds checks of its own.
  if (uint64_t{t->count} * t->recordLength > t->capacity) return rc::SyntaxError;
  // Position 0 is let through for an empty table, which has no valid index.
  if (t->position >= t->count && t->position != 0) return rc::SyntaxError;
  return 0;
}

RunCode pushHandle(const SortTable& t) {
  char bytes[kSortHandleSize] = {};
  std::memcpy(bytes + kAtAddress, &t.address, sizeof t.address);
  std::memcpy(bytes + kAtCapacity, &t.capacity, sizeof t.capacity);
  write16(bytes + kAtKey, t.keyLength);
  write16(bytes + kAtRecord, t.recordLength);
  write16(bytes + kAtCount, t.count);
  write16(bytes + kAtPosition, t.position);
  write16(bytes + kAtFlags, t.flags);
  return tempPush(strMake(bytes, kSortHandleSize));
}

// A new empty table of `capacity` bytes; 145 (recorded) without memory.
RunCode tableCreate(SortTable* t, uint16_t keyLength, uint16_t recordLength, uint32_t capacity,
                    uint16_t flags) {
  uint16_t entry = BlockAlloc(blockTag::SortTable, capacity, 0);
  if (entry == kNoBlock) return errorRecord(rc::OutOfMemory, area::Sort);
  *t = SortTable{blockAddress(entry), capacity, keyLength, recordLength, 0, 0, flags};
  return 0;
}

// The pointer holds only until the next tableInsert, which may move the block.
const uint8_t* recordAt(const SortTable& t, uint16_t i) { return t.address + uint32_t{i} * t.recordLength; }

// The stored key against the record padded with blanks: <0, 0 or >0.
int compareKey(const uint8_t* stored, StrRef record, uint16_t keyLength) {
  // Bytes of the record beyond the key length take no part in the order. With key length 0 all
  // keys are equal, so each new record goes to the front.
  uint16_t direct = record.len < keyLength ? record.len : keyLength;
  if (int order = std::memcmp(stored, record.ptr, direct)) return order;
  // The new record is not padded yet, so the missing blanks are compared here. With key length 5
  // and record "AB", the last three stored bytes are each held against a blank.
  for (uint16_t i = direct; i < keyLength; ++i)
    if (stored[i] != ' ') return stored[i] < ' ' ? -1 : 1;
  return 0;
}

// The first record that the new one does not follow: the records before it
// go the table's way (smaller keys, or greater ones when descending).
uint16_t insertionPoint(const SortTable& t, StrRef record) {
  bool descending = t.flags & sortFlag::Descending;
  uint16_t low = 0, high = t.count;
  // Records before low precede the new key; those from high on do not. Adding C to A, C, C, E
  // tries index 2 (equal, high = 2), 1 (equal, high = 1), then 0 (smaller, low = 1), and gives 1,
  // ahead of the equal keys.
  while (low < high) {
    uint16_t mid = static_cast<uint16_t>(low + (high - low) / 2);
    int order = compareKey(recordAt(t, mid), record, t.keyLength);
    if (descending ? order > 0 : order < 0) {
      low = static_cast<uint16_t>(mid + 1);
    } else {
      high = mid;
    }
  }
  return low;
}

// Inserts `record` (at most the record length; the rest becomes blanks):
// 0, 5 for an equal key of a unique table, 163 for a longer record, 168 for
// a full table, 145 without memory. The block may move.
RunCode tableInsert(SortTable& t, StrRef record) {
  if (record.len > t.recordLength) return rc::BadInputData;
  if (t.count >= kMaxRecords) return errorRecord(rc::DataOutBound, area::Sort);
  uint16_t at = insertionPoint(t, record);
  // An equal key, if there is one, stands exactly at the insertion point, so one comparison is
  // enough. Returning before any growth keeps the old handle valid.
  if ((t.flags & sortFlag::Unique) && at < t.count && compareKey(recordAt(t, at), record, t.keyLength) == 0)
    return kDuplicateKey;
  uint64_t needed = (uint64_t{t.count} + 1) * t.recordLength;
  if (needed > t.capacity) {
    if (needed > kSortMaxBytes) return errorRecord(rc::OutOfMemory, area::Sort);
    // Room for twice the need keeps moves rare: a full block of 2560 bytes with 10-byte records
    // needs 2570 for the next one and becomes 5140, up to the limit.
    uint64_t wanted = 2 * needed > kSortMaxBytes ? kSortMaxBytes : 2 * needed;
    uint8_t* grown = BlockGrow(blockTag::SortTable, t.address, t.capacity, static_cast<uint32_t>(wanted));
    if (grown == nullptr) return errorRecord(rc::OutOfMemory, area::Sort);
    // Address and capacity change together, because decodeHandle compares both with the registry.
    t.address = grown;
    t.capacity = static_cast<uint32_t>(wanted);
  }
  // Worked out only after the growth, which may have changed the address.
  uint8_t* slot = t.address + uint32_t{at} * t.recordLength;
  std::memmove(slot + t.recordLength, slot, static_cast<size_t>(t.count - at) * t.recordLength);
  std::memcpy(slot, record.ptr, record.len);
  std::memset(slot + record.len, ' ', t.recordLength - record.len);
  // The position stays the same index, so after an insertion at or before it, it names a different
  // record.
  ++t.count;
  return 0;
}

// Moves the position; the status: 0, or 2 when the move leaves the table.
RunCode tableMove(SortTable& t, uint16_t flags) {
  if (t.count == 0) {
    t.position = 0;
    return rc::EndOfFile;
  }
  // Signed and wider than the position, so that stepping back from 0 gives -1 and stepping on from
  // 65534 does not wrap.
  int32_t to;
  switch (flags & move::Mask) {
    case move::Next: to = int32_t{t.position} + 1; break;
    case move::Previous: to = int32_t{t.position} - 1; break;
    case move::Last: to = t.count - 1; break;
    default: to = 0; break;
  }
  // Both ends lead to the last record: with three records, going on from index 2 stays at 2, and
  // going back from index 0 also lands on 2.
  if (to < 0 || to >= t.count) {
    t.position = static_cast<uint16_t>(t.count - 1);
    return rc::EndOfFile;
  }
  t.position = static_cast<uint16_t>(to);
  return 0;
}

// Walks the items of a list: "," outside quotes, or every zero byte.
struct ItemWalk {
  StrRef text;
  char sep;
  uint16_t at;
  // Needed for an empty last item: after the first item of "A," the walk stands at the end of the
  // text, yet one empty item is still due.
  bool done;
};

bool nextItem(ItemWalk& w, StrRef* item) {
  if (w.done) return false;
  uint16_t i = w.at;
  while (i < w.text.len) {
    char c = w.text.ptr[i];
    if (w.sep != '\0' && isQuote(c)) {
      const void* close = std::memchr(w.text.ptr + i + 1, c, w.text.len - i - 1u);
      // Jumps behind the closing quote, so in "a,b",c the first separator seen is the second
      // comma. A quote that is never closed takes the rest of the text into the item.
      i = close ? static_cast<uint16_t>(static_cast<const char*>(close) - w.text.ptr + 1) : w.text.len;
      continue;
    }
    if (c == w.sep) break;
    ++i;
  }
  *item = strMake(w.text.ptr + w.at, i - w.at);
  if (i >= w.text.len) {
    w.done = true;
  } else {
    w.at = static_cast<uint16_t>(i + 1);
  }
  return true;
}

int64_t wholeOf(const AnyArgument& a) { return a.absent ? 0 : NumToInt(numFromValue(a.value)); }

RunCode sortNew(const AnyArgument* args, uint16_t count) {
  for (uint16_t i = 1; i < count; ++i)
    if (args[i].type != 0) return rc::TypeMismatch;
  int64_t a = wholeOf(args[1]);
  int64_t b = count >= 3 ? wholeOf(args[2]) : a;
  int64_t flags = count >= 4 ? wholeOf(args[3]) : 0;
  int64_t keyLength = a < b ? a : b, recordLength = a < b ? b : a;
  // The key length is the smaller of the two, so bounding the record length bounds it as well and
  // both fit 16 bits. The largest first block, 65535 x 256 bytes, is still below kSortMaxBytes.
  if (keyLength < 0 || recordLength < 1 || recordLength > 0xFFFF) return rc::BadInputData;
  SortTable t{};
  RETURN_IF_ERROR(tableCreate(&t, static_cast<uint16_t>(keyLength), static_cast<uint16_t>(recordLength),
                              static_cast<uint32_t>(a * kInitialRecords), static_cast<uint16_t>(flags)));
  // Without its handle nobody could reach the table again, so the block is freed here.
  if (RunCode code = pushHandle(t)) {
    BlockFree(blockTag::SortTable, t.address);
    return code;
  }
  return 0;
}

RunCode sortCommand(uint16_t which, const AnyArgument* args, uint16_t count) {
  // Indexed by command number, entry 0 unused; the counts include the command name itself.
  static constexpr uint16_t kMin[] = {0, 2, 3, 3, 2, 2};
  static constexpr uint16_t kMax[] = {0, 4, 3, 3, 2, 2};
  if (count < kMin[which] || count > kMax[which]) return rc::SyntaxError;
  if (which == command::New) return sortNew(args, count);
  SortTable t{};
  if (args[1].type != 1) return rc::SyntaxError;
  RETURN_IF_ERROR(decodeHandle(args[1].value, &t));
  switch (which) {
    case command::Add: {
      if (args[2].type != 1) return rc::TypeMismatch;
      RunCode status = tableInsert(t, args[2].value);
      if (status && status != kDuplicateKey) return status;
      RETURN_IF_ERROR(pushHandle(t));
      return status;
    }
    case command::Move: {
      if (args[2].type != 1) return rc::TypeMismatch;
      RunCode status = tableMove(t, actionFlags(args[2].value));
      // Leaving the table is reported through the variable only; the function's own code is that
      // of pushing the handle.
      sysIntSet(sysvar::Ier, static_cast<int16_t>(status));
      return pushHandle(t);
    }
    case command::Get:
      // After decodeHandle this is true only for an empty table.
      if (t.position >= t.count) return tempPush(kEmpty);
      return tempPush(strMake(reinterpret_cast<const char*>(recordAt(t, t.position)), t.recordLength));
    case command::Kill:
      RETURN_IF_ERROR(BlockFree(blockTag::SortTable, t.address));
      return tempPush(kEmpty);
  }
  return rc::SyntaxError;
}

// "SORT$"(command; ...) or "SORT$"(list; [flags]).
RunCode sortFunction(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 4));
  AnyArgument args[4];
  for (uint16_t n = call.count; n >= 1; --n) {
    args[n - 1] = builtinArgAny(call, n);
    RETURN_IF_ERROR(args[n - 1].code);
  }
  // Commands come before lists: a lone "GET" is not sorted as a one-item list but fails in
  // sortCommand for having too few arguments.
  uint16_t which = args[0].type == 1 ? strItemFind(kCommands, args[0].value, ',') : 0;
  if (which) return sortCommand(which, args, call.count);
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  if (args[0].type != 1 || (call.count == 2 && args[1].type != 0)) return rc::TypeMismatch;
  int64_t flags = call.count == 2 ? wholeOf(args[1]) : 0;
  // sortList has already pushed its result, so only its code is taken here.
  return strValid(sortList(args[0].value, static_cast<uint16_t>(flags)));
}

}  // namespace

StrRef sortList(StrRef list, uint16_t flags) {
  if (RunCode code = strValid(list)) return strError(code);
  if (list.len == 0) return pushCopy(kEmpty);
  char sep = (flags & sortFlag::ZeroSeparated) ? '\0' : ',';
  uint32_t items = 0;
  uint16_t longest = 0;
  ItemWalk walk{list, sep, 0, false};
  for (StrRef item; nextItem(walk, &item);) {
    ++items;
    if (item.len > longest) longest = item.len;
  }
  // Every item empty: nothing to order, only duplicates to drop.
  if (longest == 0) {
    // Without Unique the text is already its own sorted form; with it, ",," shrinks from three
    // empty items to one, which is the empty text.
    StrRef same = (flags & sortFlag::Unique) ? kEmpty : list;
    return pushCopy(same);
  }
  if (uint64_t{items} * longest > kSortMaxBytes) return strError(errorRecord(rc::OutOfMemory, area::Sort));
  SortTable t{};
  uint16_t tableFlags = flags & (sortFlag::Unique | sortFlag::Descending);
  // The whole item is the key, and the block has exactly the room for all items, so the insertions
  // below never need to grow it. For "b,a,ccc" that is 3 x 3 bytes, and the result is "a  ,b
  // ,ccc", or "a,b,ccc" with TrimRight.
  if (RunCode code = tableCreate(&t, longest, longest, items * longest, tableFlags)) return strError(code);
  RunCode code = 0;
  walk = ItemWalk{list, sep, 0, false};
  for (StrRef item; code == 0 && nextItem(walk, &item);) {
    code = tableInsert(t, item);
    if (code == kDuplicateKey) code = 0;
  }
  StrRef result = strError(code);
  if (code == 0) {
    StrBuild build = strBuildStart();
    for (uint16_t i = 0; i < t.count; ++i) {
      StrRef record = strMake(reinterpret_cast<const char*>(recordAt(t, i)), t.recordLength);
      // The padding cannot be told from blanks the item had itself, so both are cut.
      if (flags & sortFlag::TrimRight)
        while (record.len > 0 && isBlank(record.ptr[record.len - 1]))
          --record.len;
      if (i > 0) strBuildByte(build, sep);
      strBuildAdd(build, record);
    }
    result = strBuildEnd(build);
  }
  // Freed only once the result is built, since the records point into this block; a failed
  // insertion comes through here too.
  BlockFree(blockTag::SortTable, t.address);
  return result;
}

void builtinsSortInstall() { functionSetBuiltin(fn::Sort, sortFunction); }
