// Definition files and parameter blocks: lines with "#include" resolved, the block stack, parameter names.
#include "lang/definitions.h"

#include <cstring>

#include "core/errors.h"
#include "core/params.h"
#include "core/paths.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "files/wholefile.h"
#include "lang/variables.h"

namespace {

// Reads definition files into line lists, expanding nested includes in place, and turns them into
// parameter blocks that are kept on a stack and queried by name. loadLines and resolveInclude call
// each other for each include level and share one looped flag, so a nesting failure gets past the
// thresholds of all enclosing files. The target list may already hold lines, so a load notes the
// count at its start and goes back to it on failure. paramBlockLoad borrows the line queue in the
// same way before it pushes the joined text.
constexpr StrRef kIncludeTag{"#include\t", 9};

// One range of parameter numbers: the names from base + 1 on.
struct ParamRange {
  uint16_t base;
  StrRef names;
};

// From the top: the first base not above the number picks the list.
constexpr ParamRange kParamRanges[] = {
    {110,
     "ACCEPT_PRC%,WINNAME$,PROG_MODE$,PARM_FILE$,PARM_FILE_WRITE$,SOURCEFILE%,IMP_MODE%,RD_EXP$,"
     "WR_EXP$,EOT_EXP$,RD_COND$,TARGET$,LOAD_IMPORT$,MNU_IMPORT$,AUTO_IMPORT$,STRUCT$"_sr},
    {100, "DEVICE$,DOCNAME$,ACBOUND$,INDEX%,LIMITS$,AUXLOAD$,RESET$,STEPS$,PRCNAME$"_sr},
    {80,
     "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,TITLE$,WD,COLOR$"_sr},
    {60,
     "FD$,ALARM$,ASSIGN$,LNASSIGN$,FILEDEF$,PERFORM$,UPDFIELDS$,WIDTHS$,TYPES$,WINDOWS$,CLEAR$,"
     "ON_CONFIRM$,ON_CANCEL$,FLDBUTTONS$,USR_COND$,IK$(1),IK$(2),IK$(3)"_sr},
    {40,
     "NUMCAB$,WRITECAB0$,WRITECABS$,WRITELINS$,FITCLC$,FTCLC$,READCABS$,READLINS$,LNINS$,LNDEL$,"
     "ALARMLINS$,BOUNDS$,DOCTYPETXT$,MODE$,FASTFIND$,FLDUPDATE$,BEGINFLD%,MAXLIN%"_sr},
    {10,
     "SCREENSIZE$,SET$,OPEN$,EDIT$,NOEDIT$,WRITE$,DOC$,DOCSETS$,HELP$,SAVED$,HIDDEN$,RELOPT%,UNICNDX%,"
     "AUTONDX%,KEYMAP%,SCANDEF$,SCANWIN$,SCANSET$,VOIDMODE%,SCRCOLORS$"_sr},
    {0, "MODULES$,MENU$,CALLER$,SUBMENU$,LOAD$,EXEC$,COUNTER$,MAX_IDS_ATTR%,STATMSG$"_sr},
};

bool namesFolder(StrRef path) {
  return std::memchr(path.ptr, '/', path.len) != nullptr || std::memchr(path.ptr, '\\', path.len) != nullptr;
}

// Takes the lines appended to `listNo` since it held `keep` out again.
void dropLinesAfter(uint16_t listNo, uint16_t keep) {
  while (listCount(listNo) > keep) listDelete(listNo, static_cast<uint16_t>(listCount(listNo) - 1));
}

// Joins `count` strings of `listNo` from index `first`; the separator only
// between two non-empty texts. Pushed.
StrRef joinRange(uint16_t listNo, uint16_t first, uint16_t count, StrRef separator) {
  if (RunCode code = strValid(separator)) return strError(code);
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < count; ++i) {
    StrRef line = listGet(listNo, static_cast<uint16_t>(first + i));
    if (line.len == 0) continue;
    // build.len is still 0 while only empty lines have passed, so no separator leads the text: "",
    // "A", "", "B" with ":" gives "A:B".
    if (build.len > 0) strBuildAdd(build, separator);
    strBuildAdd(build, line);
  }
  return strBuildEnd(build);
}

uint16_t loadLines(StrRef path, uint16_t listNo, uint16_t depth, bool& looped);

// Resolves the rest of an include directive. Gives 0 (lines added, or the
// directive ignored) or the code that ends the loading of the including file.
RunCode resolveInclude(StrRef rest, uint16_t listNo, uint16_t depth, bool& looped) {
  if (strItemSpan(rest, ',', 2).len > 0) return 0;
  uint16_t mark = tempMark();
  StrRef name = strItemSpan(rest, ',', 1);
  RunCode code = 0;
  // The outermost file has depth 0, so a full chain runs from depth 0 to 16 and holds 17 streams
  // open. A directive in the file at depth 16 fails here, before its path is looked up.
  if (depth + 1 > kIncludeDepthMax) {
    looped = true;
    code = rc::FileIo;
  } else {
    StrRef expanded = name.len ? pathExpand(name) : kEmpty;
    StrRef found =
        strValid(expanded) ? expanded : findInFolders(listGet(list::Environment, env::AppFolders), expanded);
    if (RunCode failed = strValid(found)) {
      code = failed;
    } else if (found.len == 0) {
      code = rc::FileNotFound;
    } else if (loadLines(found, listNo, static_cast<uint16_t>(depth + 1), looped) == kNoLines) {
      code = rc::FileIo;
    }
  }
  tempRelease(mark);
  if (code == 0) return 0;
  int32_t threshold = strToInt(strItemSpan(rest, ',', 3));
  // The threshold is compared with the code itself: with 140 an include without lines (131) is
  // passed over, while one that is not found (164) still stops the load. Once looped is set no
  // level can ignore the failure, so it reaches the outermost file.
  if (!looped && (threshold == 1 || code <= threshold)) return 0;
  return errorFail(code, area::Streams, name, true);
}

uint16_t loadLines(StrRef path, uint16_t listNo, uint16_t depth, bool& looped) {
  if (strValid(path) || path.len == 0) return kNoLines;
  RunCode opened = openDefinition(path);
  if (isError(opened)) {
    errorDetail(opened, path, true);
    return kNoLines;
  }
  uint16_t stream = opened;
  // Included lines go to the same list after this point, so one count covers them as well when the
  // file has to be rolled back.
  uint16_t start = listCount(listNo);
  bool failed = false;
  while (!failed && !streamAtEnd(stream)) {
    uint16_t mark = tempMark();
    StrRef line = streamReadText(stream, kStreamHere, kStreamLine);
    if (strValid(line)) {
      // The tag must stand at the very start of the line and end in a tab; an indented directive
      // is stored as ordinary text. The length test comes first so that memcmp stays within a
      // short line.
      failed = true;
    } else if (line.len >= kIncludeTag.len && std::memcmp(line.ptr, kIncludeTag.ptr, kIncludeTag.len) == 0) {
      StrRef rest{line.ptr + kIncludeTag.len, static_cast<uint16_t>(line.len - kIncludeTag.len)};
      failed = resolveInclude(rest, listNo, depth, looped) != 0;
    } else {
      failed = listPush(listNo, line) != 0;
    }
    // rest points into line, so the text of the line is released only after the include has been
    // resolved.
    tempRelease(mark);
  }
  streamClose(stream);
  // Only lines that reached the list count. A file made up of ignored directives gives kNoLines,
  // and a file that includes it sees 131.
  uint16_t added = static_cast<uint16_t>(listCount(listNo) - start);
  if (failed || added == 0) {
    dropLinesAfter(listNo, start);
    return kNoLines;
  }
  return added;
}

}  // namespace

uint16_t loadFileLines(StrRef path, uint16_t listNo) {
  bool looped = false;
  return loadLines(path, listNo, 0, looped);
}

RunCode openDefinition(StrRef path) {
  RunCode opened = streamOpen(path, streamFlag::ReadOnly | streamFlag::Quiet);
  if (!isError(opened) || strValid(path) || namesFolder(path)) return opened;
  uint16_t count = strItemCount(listGet(list::Environment, env::AppFolders), ',');
  for (uint16_t n = 1; n <= count; ++n) {
    uint16_t mark = tempMark();
    StrRef folder = strItemSpan(listGet(list::Environment, env::AppFolders), ',', n);
    StrRef candidate = folder.len ? pathJoin(folder, path) : strError(rc::FileNotFound);
    RunCode again = strValid(candidate) ? rc::FileNotFound
                                        : streamOpen(candidate, streamFlag::ReadOnly | streamFlag::Quiet);
    tempRelease(mark);
    if (!isError(again)) return again;
  }
  return opened;
}

RunCode paramBlockLoad(StrRef files, uint16_t flags) {
  if (RunCode code = strValid(files)) return code;
  uint16_t start = listCount(list::LineQueue);
  uint16_t count = strItemCount(files, ',');
  // The second condition runs the body once even when the item count is 0, so an empty file list
  // takes the path of a failed first file.
  for (uint16_t n = 1; n <= count || n == 1; ++n) {
    uint16_t mark = tempMark();
    uint16_t loaded = loadFileLines(strItemSpan(files, ',', n), list::LineQueue);
    tempRelease(mark);
    if (loaded == kNoLines && n == 1) {
      if (!(flags & paramBlockFlag::Tolerant)) return kNoLines;
      RETURN_IF_ERROR(listPush(list::ParamBlocks, kEmpty));
      return rc::UndefWarning;
    }
  }
  // Joined from where this load began: the queue may hold a caller's lines.
  uint16_t mark = tempMark();
  StrRef block =
      joinRange(list::LineQueue, start, static_cast<uint16_t>(listCount(list::LineQueue) - start), ":"_sr);
  RunCode code = strValid(block);
  if (code == 0) code = listPush(list::ParamBlocks, block);
  tempRelease(mark);
  // Runs after a failed join or push too. With 3 lines queued by the caller and 4 loaded, the
  // lines at index 3 to 6 are joined and then removed, which leaves the first 3.
  dropLinesAfter(list::LineQueue, start);
  return code;
}

RunCode paramBlockPop() { return listPop(list::ParamBlocks); }

StrRef paramGet(StrRef name) {
  return paramValue(listTop(list::ParamBlocks), name, paramFlag::Unquote | paramFlag::Clean);
}

StrRef paramName(uint16_t number) {
  uint16_t mark = tempMark();
  StrRef name = kEmpty;
  for (const ParamRange& range : kParamRanges) {
    if (range.base > number) continue;
    // Number 105 passes over base 110 and stops at 100, where item 5 is LIMITS$. A number equal to
    // a base, such as 100, keeps the empty name, and the break stops it from being looked up in a
    // lower list.
    if (number > range.base) name = strItemSpan(range.names, ',', static_cast<uint16_t>(number - range.base));
    break;
  }
  int16_t aux = sysInt(sysvar::Aux);
  if (aux == 0 || name.len == 0) return tempResult(mark, name);
  StrRef prefix = strItemSpan(listGet(list::Language, lang9::AuxPrefixes), ',', static_cast<uint16_t>(aux));
  StrBuild build = strBuildStart();
  strBuildAdd(build, prefix);
  strBuildByte(build, '.');
  strBuildAdd(build, name);
  return tempResult(mark, strBuildEnd(build));
}

StrRef linesJoin(uint16_t count, StrRef separator) {
  uint16_t queued = listCount(list::LineQueue);
  if (count > queued) count = queued;
  uint16_t mark = tempMark();
  StrRef joined = joinRange(list::LineQueue, 0, count, separator);
  if (strValid(joined)) return tempResult(mark, joined);
  for (uint16_t i = 0; i < count; ++i) listPop(list::LineQueue);
  return tempResult(mark, joined);
}
