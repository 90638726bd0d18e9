// Application paths and environment: %NAME% expansion, folder kinds, composing and splitting paths,
// temporary names and name patterns.
#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/lists.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/stritems.h"
#include "core/tempstack.h"
#include "core/sysvars.h"

namespace {

constexpr StrRef kKindNames =
    "APPPATH_RUNPATH,APPPATH_DEFAULT,APPPATH_DATA,APPPATH_DOCS,APPPATH_HELP,APPPATH_BACKUP,"
    "APPPATH_BACKREL"_sr;
constexpr StrRef kSystemNames =
    "ALLUSERSPROFILE,APPDATA,ProgramData,CommonProgramFiles,HOMEDRIVE,HOMEPATH,ProgramFiles,"
    "ProgramFiles(x86),SYSTEMDRIVE,SystemRoot,TEMP,USERPROFILE"_sr;
constexpr StrRef kEnvNames = "COMMANDLINE,APNAME,APDESCRIP,LANGMODULE,DOCPATH,DATAPATH,HELPPATH"_sr;
constexpr StrRef kDatabaseNames = "DATABASE_HOST,DATABASE_DBNAME,DATABASE_USER,DATABASE_PASSW"_sr;
constexpr StrRef kDataExtensions = ",FD,DIR,NDX,TMP,TXT"_sr;
constexpr uint16_t kKindCount = 7;
constexpr uint16_t kNoItem = 0;
// Expansion rounds before a value that keeps bringing references back is refused.
constexpr uint16_t kExpandRounds = 256;
// _AUXSTAT bit: data files live in "lists" beside the base folder.
constexpr int16_t kAuxDataInLists = 0x4000;

StrRef view(StrRef s, uint32_t from, uint32_t to) {
  return StrRef{s.ptr + from, static_cast<uint16_t>(to - from)};
}

bool sameText(StrRef a, StrRef b) { return a.len == b.len && std::memcmp(a.ptr, b.ptr, a.len) == 0; }

// `s` with every "\" read as "/": `s` itself when it has none, else a pushed copy.
StrRef forwardSlashes(StrRef s) {
  if (strFindChar(s, 0, '\\', true) == kNotFound) return s;
  return strTranslate(s, "\\"_sr, "/"_sr);
}

// Length of the drive prefix: up to and with the first ":" when it stands
// before the first separator; 0 when there is none.
uint16_t driveLength(StrRef path) {
  uint16_t colon = strFindChar(path, 0, ':', true);
  if (colon == kNotFound) return 0;
  uint16_t slash = strFindChar(path, 0, '/', true);
  return slash == kNotFound || colon < slash ? static_cast<uint16_t>(colon + 1) : 0;
}

bool isDotSegment(StrRef segment) { return sameText(segment, "."_sr) || sameText(segment, ".."_sr); }

// The first "/"-segment of `path` (all of it when there is no separator).
StrRef firstSegment(StrRef path) {
  uint16_t slash = strFindChar(path, 0, '/', true);
  return slash == kNotFound ? path : view(path, 0, slash);
}

// `folder` "/" `name` with one separator; pushed.
StrRef joinPlain(StrRef folder, StrRef name) {
  if (folder.len == 0) return strConcat(kEmpty, name);
  if (name.len == 0) return strConcat(folder, kEmpty);
  if (folder.ptr[folder.len - 1] == '/') return strConcat(folder, name);
  return strJoin(folder, '/', name);
}

// The folder one level up; pushed. Relative folders that cannot go up
// further gain a "..".
StrRef parentFolder(StrRef folder) {
  uint16_t drive = driveLength(folder);
  if (folder.len > drive + 1 && folder.ptr[folder.len - 1] == '/') --folder.len;
  if (folder.len == 0 || sameText(folder, "."_sr)) return strConcat(".."_sr, kEmpty);
  uint16_t lastSlash = strFindLast(folder, "/"_sr, lastKind::Byte, true);
  uint32_t lastStart = lastSlash == kNotFound ? drive : lastSlash + 1u;
  StrRef last = view(folder, lastStart, folder.len);
  if (sameText(last, ".."_sr)) return strConcat(folder, "/.."_sr);
  return pathPart(folder, pathBits::Drive | pathBits::Folder);
}

// The application code: the first two bytes of environment item 2 before its first ":".
StrRef applicationCode() {
  StrRef name = listGet(list::Environment, env::AppName);
  uint16_t colon = strFindChar(name, 0, ':', true);
  if (colon != kNotFound) name.len = colon;
  if (name.len > 2) name.len = 2;
  return name;
}

// Value of an environment-list name, pushed (empty for an unknown name).
StrRef envValue(StrRef name) {
  uint16_t mark = tempMark();
  uint16_t item = strItemFind(kEnvNames, name, ',');
  if (item == env::AppName) return tempResult(mark, applicationCode());
  if (item != kNoItem) return tempResult(mark, listGet(list::Environment, item));
  uint16_t part = strItemFind(kDatabaseNames, name, ',');
  if (part != kNoItem) {
    StrRef parameters = listGet(list::Environment, env::Database);
    return tempResult(mark, strClean(strItemSpan(parameters, ',', part)));
  }
  return tempResult(mark, kEmpty);
}

// The name between the first two "%" (plain search); `found` false when there
// is no such pair.
struct Reference {
  bool found;
  StrRef name;
};

Reference firstReference(StrRef text) {
  uint16_t open = strFindChar(text, 0, '%', true);
  if (open == kNotFound) return Reference{false, kEmpty};
  uint16_t close = strFindChar(text, static_cast<uint16_t>(open + 1), '%', true);
  if (close == kNotFound) return Reference{false, kEmpty};
  return Reference{true, view(text, open + 1u, close)};
}

// Every "%name%" of `text` replaced by `value`, inside quotes too; pushed.
StrRef replaceReference(StrRef text, StrRef name, StrRef value) {
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildByte(build, '%');
  strBuildAdd(build, name);
  strBuildByte(build, '%');
  StrRef pattern = strBuildEnd(build);
  return tempResult(mark, strReplace(text, pattern, value, true));
}

// The process environment variable of a system name, matched exactly or in
// lower case; pushed, empty when the name is not a system name or unset.
StrRef systemValue(StrRef name) {
  uint16_t mark = tempMark();
  uint16_t item = strItemFind(kSystemNames, name, ',');
  if (item == kNoItem) {
    StrRef lowerNames = strCase(kSystemNames, caseMode::Lower);
    item = strItemFind(lowerNames, strCase(name, caseMode::Lower), ',');
  }
  if (item == kNoItem) return tempResult(mark, kEmpty);
  StrRef canonical = strItemSpan(kSystemNames, ',', item);
  char variable[32];
  std::memcpy(variable, canonical.ptr, canonical.len);
  variable[canonical.len] = '\0';
  const char* value = std::getenv(variable);
  return tempResult(mark, value != nullptr ? strFromText(value) : kEmpty);
}

// The current folder, pushed (empty when it cannot be had).
StrRef currentFolder() {
  uint16_t mark = tempMark();
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return tempResult(mark, kEmpty);
  return tempResult(mark, strFromText(buffer));
}

StrRef firstApplicationFolder() {
  return strItemSpan(listGet(list::Environment, env::AppFolders), ',', 1);
}

// The folder of one kind bit; pushed.
StrRef kindFolder(uint16_t kind) {
  uint16_t mark = tempMark();
  switch (kind) {
    case pathKind::RunPath:
      return cmdProgram(cmdWord::FolderOnly);
    case pathKind::Default:
      return tempResult(mark, listGet(list::Environment, env::AppFolders));
    case pathKind::Data: {
      StrRef program = cmdProgram(cmdWord::FolderOnly);
      if (RunCode code = strValid(program)) return strError(code);
      bool farDrive = program.len >= 2 && program.ptr[1] == ':' && program.at(0) > 'E';
      StrRef base = farDrive ? firstApplicationFolder() : kindFolder(pathKind::Docs);
      StrRef sub = (sysInt(sysvar::AuxStat) & kAuxDataInLists) ? "lists"_sr : "../data"_sr;
      return tempResult(mark, pathJoin(base, sub));
    }
    case pathKind::Docs: {
      StrRef docs = listGet(list::Environment, env::DocsFolder);
      return docs.len ? tempResult(mark, docs) : currentFolder();
    }
    case pathKind::Help: {
      StrRef help = listGet(list::Environment, env::HelpFolder);
      return help.len ? tempResult(mark, help) : pathResolve(firstApplicationFolder(), "Help"_sr);
    }
    case pathKind::Backup:
      return pathResolve(listGet(list::Environment, env::DocsFolder), "Backups"_sr);
    case pathKind::BackRel: {
      StrRef parameters = listGet(list::Environment, env::Database);
      StrRef folder = pathJoin(currentFolder(), "Backups"_sr);
      folder = pathJoin(folder, strClean(strItemSpan(parameters, ',', 1)));
      folder = pathJoin(folder, strClean(strItemSpan(parameters, ',', 2)));
      return tempResult(mark, folder);
    }
    default:
      return tempResult(mark, kEmpty);
  }
}

// Byte `i` of a segment, or a blank beyond its end.
char columnByte(StrRef segment, uint16_t i) { return i < segment.len ? segment.ptr[i] : ' '; }

// Segments of a text split plainly at one byte (names may hold quotes).
struct Segments {
  StrRef text;
  char sep;
  uint16_t at;    // start of the next segment
  bool done;

  StrRef next() {
    if (done) return kEmpty;
    uint16_t end = strFindChar(text, at, sep, true);
    if (end == kNotFound) {
      done = true;
      return view(text, at, text.len);
    }
    StrRef segment = view(text, at, end);
    at = static_cast<uint16_t>(end + 1);
    return segment;
  }
};

uint32_t segmentCount(StrRef text, char sep) { return uint32_t{strCount(text, StrRef{&sep, 1}, true)} + 1; }

void instantiate(StrBuild& out, StrRef pattern, StrRef name, char sep);

// One pattern segment made concrete for one name segment: "?" takes the byte
// in its column, the first "*" the rest of the name segment from its column.
void instantiateSegment(StrBuild& out, StrRef pattern, StrRef name, char sep) {
  if (sep != '.' && strFindChar(pattern, 0, '.', true) != kNotFound) {
    instantiate(out, pattern, name, '.');
    return;
  }
  for (uint16_t i = 0; i < pattern.len; ++i) {
    char c = pattern.ptr[i];
    if (c == '*') {
      if (i < name.len) strBuildAdd(out, view(name, i, name.len));
      return;
    }
    strBuildByte(out, c == '?' ? columnByte(name, i) : c);
  }
}

// Trailing "*" segments of a "."-pattern are dropped while more than one remains.
StrRef dropTrailingStars(StrRef pattern) {
  while (pattern.len >= 3 && pattern.ptr[pattern.len - 1] == '*' && pattern.ptr[pattern.len - 2] == '.')
    pattern.len = static_cast<uint16_t>(pattern.len - 2);
  return pattern;
}

// The pattern's instance for `name`: pattern and name paired segment by
// segment; a segment with "*" also takes the name's surplus segments.
void instantiate(StrBuild& out, StrRef pattern, StrRef name, char sep) {
  if (sep == '.') pattern = dropTrailingStars(pattern);
  if (sameText(pattern, "*"_sr)) {
    strBuildAdd(out, name);
    return;
  }
  uint32_t patternLeft = segmentCount(pattern, sep);
  uint32_t nameLeft = name.len ? segmentCount(name, sep) : 0;
  Segments patternSegments{pattern, sep, 0, false};
  Segments nameSegments{name, sep, 0, name.len == 0};
  for (bool first = true; patternLeft > 0; first = false) {
    StrRef segment = patternSegments.next();
    --patternLeft;
    StrRef nameSegment = nameLeft ? nameSegments.next() : kEmpty;
    if (nameLeft) --nameLeft;
    if (!first) strBuildByte(out, sep);
    instantiateSegment(out, segment, nameSegment, sep);
    if (strFindChar(segment, 0, '*', true) == kNotFound) continue;
    while (nameLeft > patternLeft) {
      strBuildByte(out, sep);
      strBuildAdd(out, nameSegments.next());
      --nameLeft;
    }
  }
}

bool patternMatches(StrRef pattern, StrRef name) {
  char sep = '.';
  if (strFindChar(pattern, 0, '/', true) != kNotFound) {
    sep = '/';
  } else if (strFindChar(pattern, 0, '\\', true) != kNotFound) {
    sep = '\\';
  }
  StrBuild build = strBuildStart();
  instantiate(build, pattern, name, sep);
  // Nothing was pushed: the instance is compared where it was built.
  return build.code == 0 && sameText(StrRef{build.bytes, static_cast<uint16_t>(build.len)}, name);
}

}  // namespace

StrRef envExpand(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  uint16_t mark = tempMark();
  StrRef current = text;
  for (uint16_t round = 0;; ++round) {
    Reference reference = firstReference(current);
    if (!reference.found || reference.name.len == 0) return tempResult(mark, current);
    if (round == kExpandRounds) {
      tempRelease(mark);
      return strError(rc::BadInputData);
    }
    StrRef next = replaceReference(current, reference.name, envValue(reference.name));
    current = tempResult(mark, next);
    if (RunCode code = strValid(current)) return strError(code);
  }
}

StrRef pathExpand(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  uint16_t mark = tempMark();
  StrRef current = text;
  for (uint16_t round = 0;; ++round) {
    Reference reference = firstReference(current);
    if (!reference.found || reference.name.len == 0) break;
    if (round == kExpandRounds) {
      tempRelease(mark);
      return strError(rc::BadInputData);
    }
    uint16_t kind = strItemFind(kKindNames, reference.name, ',');
    StrRef value =
        kind != kNoItem ? folderOf(static_cast<uint16_t>(1u << (kind - 1))) : systemValue(reference.name);
    StrRef next = value;
    if (strValid(value) == 0) {
      // A name without a value hands the whole text to envExpand.
      next = value.len ? replaceReference(current, reference.name, value) : envExpand(current);
    }
    current = tempResult(mark, next);
    if (RunCode code = strValid(current)) return strError(code);
  }
  return tempResult(mark, envExpand(current));
}

StrRef folderOf(uint16_t kinds) {
  TempScope scope;
  StrRef folders = kEmpty;
  for (uint16_t bit = 0; bit < kKindCount; ++bit) {
    uint16_t kind = static_cast<uint16_t>(1u << bit);
    if ((kinds & kind) == 0) continue;
    folders = strJoin(folders, ',', kindFolder(kind));
    if (RunCode code = strValid(folders)) return strError(code);
  }
  return scope.result(folders);
}

StrRef pathJoin(StrRef folder, StrRef name) {
  if (RunCode code = strValid(folder)) return strError(code);
  if (RunCode code = strValid(name)) return strError(code);
  uint16_t mark = tempMark();
  folder = forwardSlashes(folder);
  name = forwardSlashes(name);
  if (strValid(name)) return tempResult(mark, name);
  if (strValid(folder) || name.len == 0) return tempResult(mark, folder);
  if (folder.len == 0 || name.ptr[0] == '/' || driveLength(name) != 0) return tempResult(mark, name);
  if (isDotSegment(firstSegment(name))) return tempResult(mark, pathResolve(folder, name));
  return tempResult(mark, joinPlain(folder, name));
}

StrRef pathResolve(StrRef folder, StrRef relative) {
  if (RunCode code = strValid(folder)) return strError(code);
  if (RunCode code = strValid(relative)) return strError(code);
  TempScope scope;
  folder = forwardSlashes(folder);
  relative = forwardSlashes(relative);
  for (;;) {
    if (strValid(folder) || strValid(relative)) break;
    StrRef segment = firstSegment(relative);
    if (!isDotSegment(segment)) break;
    if (segment.len == 2) folder = parentFolder(folder);
    uint32_t rest = segment.len < relative.len ? segment.len + 1u : relative.len;
    relative = view(relative, rest, relative.len);
  }
  RunCode failure = strValid(folder);
  if (failure == 0) failure = strValid(relative);
  if (failure) return strError(failure);
  return scope.result(strReplaceStable(joinPlain(folder, relative), "/./"_sr, "/"_sr, true));
}

StrRef pathPart(StrRef path, uint16_t parts) {
  if (RunCode code = strValid(path)) return strError(code);
  uint16_t mark = tempMark();
  path = forwardSlashes(path);
  if (RunCode code = strValid(path)) return strError(code);

  uint16_t drive = driveLength(path);
  uint16_t lastSlash = strFindLast(path, "/"_sr, lastKind::Byte, true);
  StrRef folder = kEmpty;
  uint32_t fileStart = drive;
  if (lastSlash != kNotFound) {
    // The root keeps its separator; other folders lose their last one.
    folder = lastSlash == drive ? view(path, drive, drive + 1u) : view(path, drive, lastSlash);
    fileStart = lastSlash + 1u;
  }
  StrRef file = view(path, fileStart, path.len);
  uint16_t dot = strFindLast(file, "."_sr, lastKind::Byte, true);
  StrRef name = dot == kNotFound ? file : view(file, 0, dot);
  StrRef ext = dot == kNotFound ? kEmpty : view(file, dot + 1u, file.len);
  if ((parts & pathBits::Name) && (dot == 0 || sameText(file, ".."_sr))) {
    name = file;
    ext = kEmpty;
  }

  StrBuild build = strBuildStart();
  if (parts & pathBits::Drive) strBuildAdd(build, view(path, 0, drive));
  if (parts & pathBits::Folder) strBuildAdd(build, folder);
  bool withName = (parts & pathBits::Name) && name.len != 0;
  bool withExt = (parts & pathBits::Ext) && ext.len != 0;
  if ((withName || withExt) && build.len != 0 && build.bytes[build.len - 1] != '/') strBuildByte(build, '/');
  if (withName) strBuildAdd(build, name);
  if (withName && withExt) strBuildByte(build, '.');
  if (withExt) strBuildAdd(build, ext);
  return tempResult(mark, strBuildEnd(build));
}

StrRef pathAddExt(StrRef name, StrRef ext) { return strJoin(name, '.', ext); }

RunCode fileExists(StrRef path) {
  if (RunCode code = strValid(path)) return code;
  if (path.len == 0 || strFindChar(path, 0, '\0', true) != kNotFound) return rc::BadInputData;
  uint16_t mark = tempMark();
  StrRef zeroEnded = strZ(path);
  if (RunCode code = strValid(zeroEnded)) return code;
  struct stat info;
  RunCode result = stat(zeroEnded.ptr, &info) == 0 ? 0 : rc::FileNotFound;
  tempRelease(mark);
  return result;
}

StrRef tempFolder() {
  uint16_t mark = tempMark();
  const char* temp = std::getenv("TEMP");
  if (temp != nullptr && temp[0] != '\0') return tempResult(mark, strFromText(temp));
  // The runtime folder only when it is private to the user: the temporary
  // copy of the hosts file is handed to a process with more rights.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info;
  if (runtime != nullptr && runtime[0] != '\0' && lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == geteuid() && (info.st_mode & 07777) == 0700)
    return tempResult(mark, strFromText(runtime));
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') return tempResult(mark, strFromText(tmpdir));
  return tempResult(mark, "/tmp"_sr);
}

StrRef tempNameTemplate(StrRef format) {
  if (RunCode code = strValid(format)) return strError(code);
  TempScope scope;
  if (format.len == 0) format = pathJoin(tempFolder(), "%s"_sr);
  if (RunCode code = strValid(format)) return strError(code);
  if (format.len < 2 || format.ptr[format.len - 2] != '%' || format.ptr[format.len - 1] != 's') {
    return strError(rc::BadInputData);
  }
  StrBuild build = strBuildStart();
  strBuildAdd(build, view(format, 0, format.len - 2u));
  strBuildAdd(build, "XXXXXX"_sr);
  strBuildByte(build, '\0');
  return scope.result(strBuildEnd(build));
}

StrRef dataFileExt(uint16_t kind) {
  StrRef extension = strItemSpan(kDataExtensions, ',', kind & 127);
  if (kind & 128) return strCase(extension, caseMode::Lower);
  uint16_t mark = tempMark();
  return tempResult(mark, extension);
}

bool nameMatches(StrRef patterns, StrRef name) {
  if (strValid(patterns) || strValid(name)) return false;
  uint16_t count = strItemCount(patterns, ',');
  for (uint16_t i = 1; i <= count; ++i) {
    if (patternMatches(strItemSpan(patterns, ',', i), name)) return true;
  }
  return false;
}
