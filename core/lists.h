// Numbered string lists: longer-lived texts in one pooled registry block.
#pragma once

#include <cstdint>

#include "core/strref.h"

// One block (tag 1) holds the per-list counts, the lengths of all strings
// (list 0's first, then list 1's...) and the text area, back to back.
struct StringLists {
  uint16_t listCount;
  uint16_t stringCapacity;
  uint32_t textCapacity;
  uint16_t block;
  uint16_t* counts;
  uint16_t* lengths;
  char* text;
  uint16_t stringsInUse;
  uint32_t textInUse;
  uint32_t highText;
};

// Fixed roles of some lists.
namespace list {
constexpr uint16_t Environment = 0;
constexpr uint16_t Language = 9;
constexpr uint16_t VarNames = 12;
constexpr uint16_t StrValues = 13;
constexpr uint16_t ParamBlocks = 31;
constexpr uint16_t Arguments = 35;
constexpr uint16_t LineQueue = 37;
}  // namespace list

// Items of the environment list and of the language list.
namespace env {
constexpr uint16_t CommandLine = 1;
constexpr uint16_t AppName = 2;
constexpr uint16_t AppFolders = 5;
constexpr uint16_t DocsFolder = 6;
constexpr uint16_t HelpFolder = 7;
constexpr uint16_t Functions = 8;
constexpr uint16_t Database = 11;
constexpr uint16_t LaterDatabase = 12;
constexpr uint16_t HostText = 13;
constexpr uint16_t RunNumber = 14;
constexpr uint16_t UserName = 15;
}  // namespace env
namespace lang9 {
constexpr uint16_t AuxPrefixes = 8;
constexpr uint16_t ErrorDetail = 9;
constexpr uint16_t LogPath = 10;
constexpr uint16_t LanguageText = 12;
constexpr uint16_t LabelDictionary = 13;
}  // namespace lang9

constexpr uint16_t kListCount = 39;
constexpr uint16_t kListStrings = 2048;
constexpr uint32_t kListText = 65535;

RunCode listInit(uint16_t listCount, uint16_t stringCapacity, uint32_t textCapacity);
RunCode listShutdown();  // the code of a failed free keeps the lists

// The string at `index` (pointing into the list buffer: valid until the next
// change of any list); beyond the count, or for a bad list, the empty string.
StrRef listGet(uint16_t listNo, uint16_t index);
// Stores a copy of `s`, extending the list with empty strings up to `index`.
// Enlarges the pool once when it is full. 159 for a bad list or position,
// 145 when the pool cannot take the string.
RunCode listSet(uint16_t listNo, uint16_t index, StrRef s);
// Removes one string; later strings move down. An empty list gives 0.
RunCode listDelete(uint16_t listNo, uint16_t index);
// Lists 37 and 38 are queues (top = oldest), the others stacks (top = newest).
StrRef listTop(uint16_t listNo);
RunCode listPop(uint16_t listNo);
RunCode listPush(uint16_t listNo, StrRef s);  // appends in both kinds
RunCode listTrim(uint16_t listNo, uint16_t keep);
uint16_t listCount(uint16_t listNo);
// 65535 keeps a value; text capacity in units of 4096 bytes. 163 for a value
// below the current one; 145 when the new block cannot be had (lists kept).
RunCode listResize(uint16_t newListCount, uint16_t newStringCapacity, uint16_t newTextUnits);
