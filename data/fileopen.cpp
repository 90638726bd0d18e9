// Opening and closing numbered files: open modes, the first read and the open-configuration stack.
#include "data/fileopen.h"

#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "lang/variables.h"

namespace {

bool writeRefused() {
  return sysBit(sysvar::Safe, safeBit::Restricted) && !sysBit(sysvar::Safe, safeBit::TableWrites);
}

// A result below the error range does not fail the open: it is dropped and 0 is returned.
RunCode readFirst(uint16_t file) {
  RunCode code = readRecord(file, readFlag::First, kEmpty, kEmpty);
  if (code == rc::SqlError && !sysBit(sysvar::SysCompat, compatBit::NoNulls)) {
    // An older server that does not know NULLS FIRST: try once without it.
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
    // Set before the second read, which depends on it. It stays set, so later opens skip this
    // branch and the retry cannot repeat.
    sysBitSet(sysvar::SysCompat, compatBit::NoNulls, true);
    code = readRecord(file, readFlag::First, kEmpty, kEmpty);
  }
  if (isError(code)) return code;
  endDuplicateWalk(file);
  sqlSelectSlot(0);
  return 0;
}

}  // namespace

RunCode openFile(uint16_t file, uint8_t mode) {
  if (RunCode code = checkFileField(file, kNoField)) return code;
  if (mode == openMode::Write && writeRefused()) mode = openMode::Read;
  RETURN_IF_ERROR(openRecordBuffer(file));
  resetAccessState(file);
  // Stored after the reset and before the first read; a first read that fails does not undo it
  // here.
  fileState(file)->openMode = mode;
  if (mode & openMode::ReadFirst) return readFirst(file);
  return 0;
}

RunCode closeFile(uint16_t file) {
  // The number is checked before its state is fetched. A number that is no file and a file already
  // closed both give 0, so closing twice is harmless.
  FileAccessState* state = checkFileField(file, kNoField) ? nullptr : fileState(file);
  if (state == nullptr || state->openMode == 0) return 0;
  endDuplicateWalk(file);
  sqlReleaseResult(0);
  resetAccessState(file);
  return 0;
}

RunCode applyOpenModes(StrRef modes) {
  if (RunCode code = strValid(modes)) return code;
  for (uint16_t file = numFileCount(); file >= 1; --file) {
    // Files past the end of the text count as 0: with five files and a text of two bytes, 5, 4 and
    // 3 are closed before 2 and 1 are handled. The empty text closes all.
    uint8_t mode = file <= modes.len ? modes.at(static_cast<uint16_t>(file - 1)) : 0;
    RunCode code = mode ? openFile(file, mode) : closeFile(file);
    if (isError(code)) return errorDetail(code, fileName(file), true);
  }
  return 0;
}

RunCode openFilesStatement(StrRef text) {
  if (RunCode code = strValid(text)) return code;
  if (strEquals(text, "RESTORE"_sr)) {
    if (listCount(kOpenConfigList) == 0) return errorFail(rc::InternalError, area::DataFileCtrl, text);
    // The top entry is the configuration in force, so it goes first; the one below is applied and
    // stays on the list.
    RETURN_IF_ERROR(listPop(kOpenConfigList));
    if (listCount(kOpenConfigList) == 0) return applyOpenModes(kEmpty);
    uint16_t mark = tempMark();
    RunCode code = tempPush(listTop(kOpenConfigList));
    if (code == 0) code = applyOpenModes(tempTop());
    tempRelease(mark);
    return code;
  }
  char modes[kMaxFiles] = {};
  uint16_t items = strItemCount(text, ',');
  for (uint16_t i = 1; i <= items; ++i) {
    StrRef item = strItemSpan(text, ',', i);
    // 0xFFFF means no semicolon; no position in an item can reach it.
    uint16_t semicolon = 0xFFFF;
    for (uint16_t k = 0; k < item.len; ++k)
      if (item.ptr[k] == ';') {
        semicolon = k;
        break;
      }
    StrRef fileText = semicolon == 0xFFFF ? item : StrRef{item.ptr, semicolon};
    uint16_t mark = tempMark();
    StrRef trimmed = strTrim(fileText, kEmpty, trimSide::Both);
    // Looked up before the release, since the trimmed text lies on the temporary stack.
    uint16_t file = strValid(trimmed) ? 0 : fileNumber(trimmed);
    tempRelease(mark);
    if (file == 0 || file > numFileCount()) return errorFail(rc::FileOpening, area::DataFileCtrl, fileText);
    uint8_t mode = i == items ? 0 : openMode::Read;
    if (semicolon != 0xFFFF)
      mode = static_cast<uint8_t>(
          strToInt(StrRef{item.ptr + semicolon + 1, static_cast<uint16_t>(item.len - semicolon - 1)}));
    // "3,5;2,7" gives file 3 Read, file 5 mode 2 and file 7 ReadFirst alone.
    if (i == items) mode = static_cast<uint8_t>(mode | openMode::ReadFirst);
    modes[file - 1] = static_cast<char>(mode);
  }
  StrRef config{modes, numFileCount()};
  // Pushed before it is applied, so after a failed open RESTORE still goes back to the previous
  // configuration.
  RETURN_IF_ERROR(listPush(kOpenConfigList, config));
  return applyOpenModes(config);
}
