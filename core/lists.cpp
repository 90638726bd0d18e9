// Numbered string lists: longer-lived texts in one pooled registry block.
#include "core/lists.h"

#include <cstring>

#include "core/context.h"
#include "core/errors.h"
#include "core/tempstack.h"
#include "core/blocks.h"

namespace {

// Keeps numbered lists of strings packed in one block of the current context: a count per list, a
// length per string, then the text bytes. No offsets are stored; positions and text offsets are
// summed from the counts and lengths, so an insertion or removal shifts what lies behind it.
// listSet tries storeOnce, lets grow enlarge the pool through listResize when that fails for lack
// of room, and tries once more. Pushes, pops and deletions all pass through listSet or listDelete.
// listInit has to run before strings can be stored.
StringLists& lists() { return currentContext().lists; }

bool isQueue(uint16_t listNo) { return listNo == 37 || listNo == 38; }

// With counts 3, 0 and 2, list 2 starts at position 3. The caller checks `listNo` against
// listCount first.
uint32_t firstPosition(const StringLists& L, uint16_t listNo) {
  uint32_t position = 0;
  for (uint16_t i = 0; i < listNo; ++i) position += L.counts[i];
  return position;
}

// With lengths 4, 0 and 6, the string at position 2 starts at byte 4; empty strings take no text.
uint32_t textOffset(const StringLists& L, uint32_t position) {
  uint32_t offset = 0;
  for (uint32_t i = 0; i < position; ++i) offset += L.lengths[i];
  return offset;
}

// Lays out a block of the given sizes; nullptr block means no memory.
bool allocLists(StringLists& L, uint16_t listCount, uint16_t stringCapacity, uint32_t textCapacity) {
  // 39 lists, 2048 strings and 65535 text bytes need 78 + 4096 + 65535 = 69709 bytes, more than 16
  // bits hold.
  uint32_t size = uint32_t{listCount} * 2 + uint32_t{stringCapacity} * 2 + textCapacity;
  uint16_t block = BlockAlloc(blockTag::Lists, size, 0);
  // Nothing in `L` has changed yet, so listResize can fail here and keep the old lists.
  if (block == kNoBlock) return false;
  uint8_t* bytes = blockAddress(block);
  L.block = block;
  L.listCount = listCount;
  L.stringCapacity = stringCapacity;
  L.textCapacity = textCapacity;
  L.counts = reinterpret_cast<uint16_t*>(bytes);
  // The two-byte arrays come before the text, so an odd text capacity cannot upset their
  // alignment.
  L.lengths = L.counts + listCount;
  L.text = reinterpret_cast<char*>(L.lengths + stringCapacity);
  return true;
}

// One store attempt of a copy that does not lie in the list buffer.
RunCode storeOnce(uint16_t listNo, uint16_t index, StrRef s) {
  StringLists& L = lists();
  if (listNo >= L.listCount) return rc::StrOutBound;
  uint32_t first = firstPosition(L, listNo);
  uint32_t position = first + index;
  if (position >= L.stringCapacity) return rc::StrOutBound;
  uint16_t count = L.counts[listNo];
  // Storing at index 4 of a list with 2 strings adds 3 entries: two empty ones and the new string.
  uint32_t newEntries = index >= count ? uint32_t{index} - count + 1 : 0;
  uint16_t oldLen = index < count ? L.lengths[position] : 0;
  // Both capacity tests refuse an exact fit, so one entry and one text byte stay unused. They run
  // before the first change, which leaves the lists intact for a second attempt.
  if (L.stringsInUse + newEntries >= L.stringCapacity) return rc::OutOfMemory;
  if (uint64_t{L.textInUse} + s.len - oldLen >= L.textCapacity) return rc::OutOfMemory;

  if (newEntries) {
    // The new entries go behind the list's last string and push the lengths of later lists up.
    // They have length 0, so the text need not move yet.
    uint32_t end = first + count;
    std::memmove(L.lengths + end + newEntries, L.lengths + end, (L.stringsInUse - end) * sizeof(uint16_t));
    std::memset(L.lengths + end, 0, newEntries * sizeof(uint16_t));
    L.stringsInUse = static_cast<uint16_t>(L.stringsInUse + newEntries);
    L.counts[listNo] = static_cast<uint16_t>(index + 1);
  }
  uint32_t offset = textOffset(L, position);
  // With 100 bytes in use, an offset of 40 and an old length of 10, the tail is 50 bytes; a new
  // length of 15 moves it from 50 to 55. It must move before the copy, which would otherwise
  // overwrite its start.
  uint32_t tail = L.textInUse - offset - oldLen;
  std::memmove(L.text + offset + s.len, L.text + offset + oldLen, tail);
  std::memcpy(L.text + offset, s.ptr, s.len);
  L.lengths[position] = s.len;
  L.textInUse = L.textInUse + s.len - oldLen;
  if (L.textInUse > L.highText) L.highText = L.textInUse;
  return 0;
}

// Enlarges whichever capacity the failed attempt ran out of: the string
// capacity doubles, the text area grows to (old / 2048) x 4096 bytes.
bool grow(uint16_t listNo, uint16_t index, RunCode failure) {
  StringLists& L = lists();
  if (listNo >= L.listCount) return false;
  uint16_t count = L.counts[listNo];
  uint32_t newEntries = index >= count ? uint32_t{index} - count + 1 : 0;
  if (failure == rc::StrOutBound || L.stringsInUse + newEntries >= L.stringCapacity) {
    // 0x7FFF doubles to 65534, the last result that fits; 65535 would tell listResize to keep the
    // value.
    if (L.stringCapacity > 0x7FFF) return false;
    return listResize(0xFFFF, static_cast<uint16_t>(L.stringCapacity * 2), 0xFFFF) == 0;
  }
  // 65535 bytes give 31 units, which is 126976 bytes. A capacity below 2048 gives 0 units and is
  // refused.
  uint32_t units = L.textCapacity / 2048;
  if (units >= 0xFFFF || units * 4096 <= L.textCapacity) return false;
  return listResize(0xFFFF, 0xFFFF, static_cast<uint16_t>(units)) == 0;
}

}  // namespace

RunCode listInit(uint16_t listCount, uint16_t stringCapacity, uint32_t textCapacity) {
  StringLists& L = lists();
  L = StringLists{};
  if (!allocLists(L, listCount, stringCapacity, textCapacity)) return rc::OutOfMemory;
  return 0;
}

RunCode listShutdown() {
  StringLists& L = lists();
  // The counts start the block, so their address is the one to free.
  RunCode code = L.counts ? BlockFree(blockTag::Lists, L.counts) : 0;
  if (code == 0) L = StringLists{};
  return code;
}

StrRef listGet(uint16_t listNo, uint16_t index) {
  StringLists& L = lists();
  if (listNo >= L.listCount || index >= L.counts[listNo]) return kEmpty;
  uint32_t position = firstPosition(L, listNo) + index;
  return StrRef{L.text + textOffset(L, position), L.lengths[position]};
}

RunCode listSet(uint16_t listNo, uint16_t index, StrRef s) {
  if (RunCode code = strValid(s)) return code;
  StringLists& L = lists();
  uint16_t mark = tempMark();
  RunCode code = 0;
  // A source inside the list buffer moves with the store: copy it first.
  if (s.ptr >= L.text && s.ptr < L.text + L.textCapacity) {
    code = tempPush(s);
    s = tempTop();
  }
  if (code == 0) {
    code = storeOnce(listNo, index, s);
    if ((code == rc::OutOfMemory || code == rc::StrOutBound) && grow(listNo, index, code))
      code = storeOnce(listNo, index, s);
  }
  // Released only after both attempts, since `s` may be the copy pushed above.
  tempRelease(mark);
  // Only the final outcome is recorded: a store that succeeded after growing
  // leaves no error behind.
  if (code == rc::StrOutBound) errorRecord(code, area::DynStrings);
  return errorRecord(code, area::StringAssign);
}

RunCode listDelete(uint16_t listNo, uint16_t index) {
  StringLists& L = lists();
  if (listNo >= L.listCount) return errorRecord(rc::StrOutBound, area::DynStrings);
  if (index >= L.counts[listNo]) return 0;
  // Storing the empty string first closes the gap in the text, so only a zero length remains to be
  // removed.
  RETURN_IF_ERROR(listSet(listNo, index, kEmpty));
  uint32_t position = firstPosition(L, listNo) + index;
  // With 10 strings in use and position 4, the 5 lengths behind it move down by one.
  std::memmove(L.lengths + position, L.lengths + position + 1, (L.stringsInUse - position - 1) * sizeof(uint16_t));
  --L.stringsInUse;
  --L.counts[listNo];
  return 0;
}

uint16_t listCount(uint16_t listNo) {
  StringLists& L = lists();
  return listNo < L.listCount ? L.counts[listNo] : 0;
}

StrRef listTop(uint16_t listNo) {
  uint16_t count = listCount(listNo);
  if (count == 0) return kEmpty;
  return listGet(listNo, isQueue(listNo) ? 0 : count - 1);
}

RunCode listPop(uint16_t listNo) {
  uint16_t count = listCount(listNo);
  if (count == 0) return 0;
  return listDelete(listNo, isQueue(listNo) ? 0 : count - 1);
}

// The count is the first free index, so exactly one entry is added.
RunCode listPush(uint16_t listNo, StrRef s) { return listSet(listNo, listCount(listNo), s); }

// A queue loses its oldest strings, a stack its newest.
RunCode listTrim(uint16_t listNo, uint16_t keep) {
  while (listCount(listNo) > keep) RETURN_IF_ERROR(listPop(listNo));
  return 0;
}

RunCode listResize(uint16_t newListCount, uint16_t newStringCapacity, uint16_t newTextUnits) {
  StringLists& L = lists();
  uint16_t listCount = newListCount == 0xFFFF ? L.listCount : newListCount;
  uint16_t stringCapacity = newStringCapacity == 0xFFFF ? L.stringCapacity : newStringCapacity;
  uint32_t textCapacity = newTextUnits == 0xFFFF ? L.textCapacity : uint32_t{newTextUnits} * 4096;
  if (listCount < L.listCount || stringCapacity < L.stringCapacity || textCapacity < L.textCapacity)
    return rc::BadInputData;
  // The copy carries over the usage figures and the high mark; allocLists then replaces only the
  // block, capacities and pointers.
  StringLists grown = L;
  if (!allocLists(grown, listCount, stringCapacity, textCapacity)) return rc::OutOfMemory;
  // Each part is copied on its own because the lengths and the text start at other offsets in the
  // new block. The old block is freed only afterwards, and views into it end there.
  std::memcpy(grown.counts, L.counts, L.listCount * sizeof(uint16_t));
  std::memcpy(grown.lengths, L.lengths, L.stringsInUse * sizeof(uint16_t));
  std::memcpy(grown.text, L.text, L.textInUse);
  BlockFree(blockTag::Lists, L.counts);
  L = grown;
  return 0;
}
