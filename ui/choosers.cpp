// Choosers: the file, folder, colour and font dialogs, their defaults and remembered paths.
#include "ui/choosers.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "core/lists.h"
#include "core/messages.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/blocks.h"
#include "ui/colours.h"
#include "ui/platform/platform.h"
#include "ui/winstack.h"

namespace {

// Fills in the defaults for the platform's file, folder, colour and font dialogs and turns their
// answers into texts on the temporary stack. FileChoose works out name, filter and title from the
// kind bits and passes them to FileChooseRaw, which runs the dialog and updates the remembered
// path; the other choosers go to the platform directly. The platform has to be open before a
// dialog runs, and a failure to open it comes back as an error text. The custom colours are the
// one state held here, while remembered paths live in the Language list.
constexpr uint16_t kRememberedPaths = 14;  // item of list 9
constexpr uint32_t kSingleBuffer = 1024;
constexpr uint32_t kMultipleBuffer = 12288;

// One row of defaults per kind. The extension completes the wildcard patterns and, when saving,
// also becomes the dialog's default extension.
struct FileKind {
  uint16_t filterMessage;  // 0: none
  uint16_t extension;      // number in the extension list, 0: none
  StrRef initialSuffix;    // after the prefix; empty: none
};

// Kinds 1 and 10 share filter and extension and differ only in the initial name. An unlisted kind
// gives zeros, which leaves FileChoose with the all-files filter alone.
FileKind fileKind(uint16_t kind) {
  switch (kind) {
    case 1: return {61, 5, "DICC.DAT"_sr};
    case 10: return {61, 5, kEmpty};
    case 2: return {62, 2, kEmpty};
    case 3: return {63, 6, kEmpty};
    case 4: return {64, 7, kEmpty};
    case 5: return {65, 8, kEmpty};
    case 6: return {66, 1, "MENU.PPN"_sr};
    case 7: return {67, 10, kEmpty};
    case 8: return {68, 11, kEmpty};
    default: return {0, 0, kEmpty};
  }
}

uint32_t customColours[16] = {};  // the process's custom colours, starting black

// The extension of number n (without the dot), pushed.
StrRef extensionOf(uint16_t n) {
  uint16_t mark = tempMark();
  StrRef named = fileTypeName(kEmpty, n);  // "." and the extension
  // An error text goes back as it is, so its code is not lost by cutting off a first character.
  if (strValid(named)) return named;
  return tempResult(mark, strSub(named, 1, 0xFFFF));
}

StrRef noDisplay() { return strError(platformRequire()); }

}  // namespace

StrRef FileChoose(bool save, uint16_t flags, StrRef title) {
  if (platformOpen() == nullptr) return noDisplay();
  uint16_t mark = tempMark();
  StrRef prefix = "??"_sr;
  StrRef pattern = kEmpty;
  if (flags & choose::AppPrefix) {
    StrRef app = listGet(list::Environment, env::AppName);
    // A colon and what follows it are dropped before the prefix is cut: ABCD:X gives AB, so kind 6
    // starts as ABMENU.PPN.
    uint16_t colon = strFindChar(app, 0, ':', true);
    if (colon != kNotFound) app = strMake(app.ptr, colon);
    if (app.len > 0) {
      prefix = strSub(app, 0, 2);
      pattern = prefix;
    }
  }
  FileKind kind = fileKind(flags & choose::KindMask);
  StrRef extension = kind.extension ? extensionOf(kind.extension) : kEmpty;
  StrRef name = kind.initialSuffix.len ? strConcat(prefix, kind.initialSuffix) : kEmpty;
  // An invalid name is left alone here, so that FileChooseRaw returns its code instead of a
  // wildcard hiding it.
  if (name.len == 0 && strValid(name) == 0) {
    name = extension.len ? strConcat(strConcat(pattern, "*."_sr), extension) : strConcat(pattern, "*"_sr);
  }
  StrRef all = strFormat(1024, msgText(60), {"*.*"_sr, "*.*"_sr});
  StrRef filter = all;
  // The kind's own entry goes first and the all-files entry stays behind it; kinds without a
  // message offer only the latter.
  if (kind.filterMessage) {
    StrRef wildcard = strConcat("*."_sr, extension);
    filter = strJoin(strFormat(1024, msgText(kind.filterMessage), {wildcard, wildcard}), ',', all);
  }
  StrRef defaultExt = save && kind.extension ? extension : kEmpty;
  // An unusable title is replaced by message 49 here, whereas FileChooseRaw would refuse it with
  // its code.
  if (strValid(title) || title.len == 0) title = msgText(49);
  // KeepFolder is added whatever the caller passed, so this route restores the current folder
  // after the dialog.
  StrRef result = FileChooseRaw(save, defaultExt, name, filter, title, flags | choose::KeepFolder);
  return tempResult(mark, result);
}

StrRef FileChooseRaw(bool save, StrRef defaultExt, StrRef name, StrRef filter, StrRef title, uint16_t flags) {
  // The first invalid text in this order decides the code returned, before the platform is
  // touched.
  for (StrRef s : {defaultExt, name, filter, title})
    if (RunCode code = strValid(s)) return strError(code);
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) return noDisplay();
  uint16_t mark = tempMark();
  char folder[PATH_MAX];
  // Taken before the dialog, which may change the current folder. If it cannot be read, the
  // restore further down is skipped.
  bool haveFolder = getcwd(folder, sizeof folder) != nullptr;

  uint16_t kind = flags & choose::KindMask;
  bool multiple = flags & choose::Multiple;
  if (kind != 0 && name.len == 0) name = strItem(listGet(list::Language, kRememberedPaths), ',', kind);
  // A caller's invalid name was refused above, so this catches a failed lookup of the remembered
  // path; the dialog then starts without a name.
  if (strValid(name)) name = kEmpty;

  uint32_t capacity = multiple ? kMultipleBuffer : kSingleBuffer;
  // One buffer carries the initial name into the dialog and the choice out of it. It must be freed
  // under the same tag.
  char* buffer = reinterpret_cast<char*>(BlockNew(blockTag::Screens, capacity));
  if (buffer == nullptr) {
    tempRelease(mark);
    return strError(rc::OutOfMemory);
  }
  uint32_t nameLength = name.len < capacity - 2 ? name.len : capacity - 2;
  std::memcpy(buffer, name.ptr, nameLength);

  // The dialog takes zero bytes between descriptions and patterns. As every comma is translated, a
  // description cannot contain one itself.
  StrRef zeroFilter = strTranslate(filter, ","_sr, "\0"_sr);
  FileDialogDesc desc{};
  desc.save = save;
  desc.multiple = multiple;
  desc.mustExist = !save;
  desc.defaultExt = defaultExt;
  desc.filter = strValid(zeroFilter) ? kEmpty : zeroFilter;
  desc.title = title;
  int chosen = ops->fileDialog(desc, buffer, capacity);

  StrRef result = kEmpty;
  if (chosen == 1) {
    uint32_t length = 0;
    // Several names end at the first double zero, a single one at the first zero. The bytes /tmp 0
    // a 0 b 0 0 give length 8, with the inner zeros kept as separators.
    if (multiple) {
      while (length + 1 < capacity && !(buffer[length] == 0 && buffer[length + 1] == 0)) ++length;
    } else {
      while (length < capacity && buffer[length] != 0) ++length;
    }
    if (length > 0xFFFF) length = 0xFFFF;
    result = strMake(buffer, static_cast<uint16_t>(length));
  }
  if ((flags & choose::KeepFolder) && haveFolder && chdir(folder) != 0) {
    // The folder is gone: nothing to restore.
  }
  // Cancelling leaves the remembered path as it was, and a list that could not be built is not
  // stored.
  if (kind != 0 && result.len > 0) {
    StrRef remembered = result;
    if (multiple) remembered = strConcat(strItemSpan(result, '\0', 1), "*.*"_sr);
    StrRef paths = strItemSet(listGet(list::Language, kRememberedPaths), ',', kind, remembered);
    if (strValid(paths) == 0) listSet(list::Language, kRememberedPaths, paths);
  }
  // The result still points into the buffer, so it has to reach the temporary stack before the
  // block is freed.
  StrRef kept = tempResult(mark, result);
  BlockFree(blockTag::Screens, buffer);
  return kept;
}

StrRef FolderChoose(StrRef folder, StrRef title) {
  for (StrRef s : {folder, title})
    if (RunCode code = strValid(s)) return strError(code);
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) return noDisplay();
  uint16_t mark = tempMark();
  char current[PATH_MAX];
  // If the current folder cannot be read either, the dialog gets an empty starting folder.
  if (folder.len == 0 && getcwd(current, sizeof current) != nullptr) folder = strFromText(current);
  if (title.len == 0) title = msgText(49);
  if (strValid(title)) title = kEmpty;
  char path[PATH_MAX];
  int chosen = ops->folderDialog(WinTop(), title, folder, path, sizeof path);
  StrRef result = kEmpty;
  if (chosen == 1) result = strMake(path, static_cast<uint16_t>(strnlen(path, sizeof path)));
  return tempResult(mark, result);
}

StrRef ColorChoose(StrRef colour) {
  if (RunCode code = strValid(colour)) return strError(code);
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) return noDisplay();
  uint16_t mark = tempMark();
  // The "#" makes ColorFromText read digits as channels; without it 000080 would be taken as a
  // colour index. A text that is not six hexadecimal digits starts the dialog at black.
  Colour chosen = ColorFromText(strConcat("#"_sr, colour));
  // The colour is a plain number by now, so the temporary text can go before the dialog opens.
  tempRelease(mark);
  if (ops->colourDialog(chosen, customColours) != 1) return tempResult(mark, kEmpty);
  return ColorToText(chosen);
}

StrRef FontChoose() {
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) return noDisplay();
  uint16_t mark = tempMark();
  char face[128];
  StrRef result = kEmpty;
  // strnlen keeps the length within the array even if the dialog fills it without a closing zero.
  if (ops->fontDialog(face, sizeof face) == 1)
    result = strMake(face, static_cast<uint16_t>(strnlen(face, sizeof face)));
  return tempResult(mark, result);
}
