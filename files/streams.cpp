// Numbered streams: the table of open files through which all local file access goes.
#include "files/streams.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "core/errors.h"
#include "core/tempstack.h"
#include "core/blocks.h"

namespace {

constexpr uint16_t kFree = 0xFFFF;
constexpr uint16_t kInUse = 0;
constexpr uint16_t kFirstFile = 3;
constexpr uint32_t kUnit = 512;
constexpr char kCtrlZ = 0x1A;

struct StreamEntry {
  uint16_t state;
  FILE* file;
};

StreamEntry table[kStreamCount];
bool tableReady = false;

void setUpTable() {
  if (tableReady) return;
  for (StreamEntry& entry : table) entry = StreamEntry{kFree, nullptr};
  table[0] = StreamEntry{kInUse, stdin};
  table[1] = StreamEntry{kInUse, stdout};
  table[2] = StreamEntry{kInUse, stderr};
  tableReady = true;
}

// The open file of `stream`, or nullptr.
FILE* fileOf(uint16_t stream) {
  setUpTable();
  if (stream >= kStreamCount || table[stream].state != kInUse) return nullptr;
  return table[stream].file;
}

bool isStandard(uint16_t stream) { return stream < kFirstFile; }

// "w", "a" or "r", then "b", then "+" unless read-only; "e" keeps the file
// from programs the process starts.
void modeFor(uint16_t flags, char* mode) {
  char* p = mode;
  *p++ = (flags & streamFlag::Write) ? 'w' : (flags & streamFlag::Append) ? 'a' : 'r';
  *p++ = 'b';
  if (!(flags & streamFlag::ReadOnly)) *p++ = '+';
  *p++ = 'e';
  *p = '\0';
}

// Positions a stream for a read; the standard streams have no positions.
bool seekForRead(uint16_t stream, FILE* file, int64_t offset) {
  if (isStandard(stream)) return true;
  if (offset == kStreamHere || offset == kStreamHere16) return fseeko(file, 0, SEEK_CUR) == 0;
  if (offset < 0) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool seekForWrite(uint16_t stream, FILE* file, int64_t offset) {
  if (isStandard(stream)) return offset == kStreamHere || offset == kStreamHere16 || offset == 0;
  if (offset == kStreamHere || offset == kStreamHere16) return fseeko(file, 0, SEEK_END) == 0;
  if (offset < 0) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

enum class LineResult { Ok, Piece, Failed, TooLong };

// Reads one line byte by byte (stdio buffers underneath), so CR LF is joined
// whatever the unit boundaries and standard input is never over-read. A line
// beyond `capacity` is TooLong (back at its start) or, with `pieces`, a Piece
// of `capacity` bytes with the stream just after it.
LineResult readLine(uint16_t stream, FILE* file, char* buffer, uint32_t capacity, bool pieces, uint32_t* got) {
  off_t start = isStandard(stream) ? -1 : ftello(file);
  uint32_t n = 0;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF) {
      if (std::ferror(file)) return LineResult::Failed;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::getc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      if (next == EOF && std::ferror(file)) return LineResult::Failed;
      break;
    }
    if (n == capacity) {
      if (pieces && std::ungetc(c, file) != EOF) {
        *got = n;
        return LineResult::Piece;
      }
      if (start >= 0) fseeko(file, start, SEEK_SET);
      return LineResult::TooLong;
    }
    buffer[n++] = static_cast<char>(c);
  }
  *got = n;
  return LineResult::Ok;
}

// Reads exactly `count` bytes: units of at most 512, standard input one byte
// at a time.
bool readCount(uint16_t stream, FILE* file, char* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    if (stream == 0) {
      int c = std::getc(file);
      if (c == EOF) return false;
      buffer[done++] = static_cast<char>(c);
      continue;
    }
    uint32_t unit = count - done < kUnit ? count - done : kUnit;
    size_t got = std::fread(buffer + done, 1, unit, file);
    done += static_cast<uint32_t>(got);
    if (got < unit) return false;
  }
  return true;
}

}  // namespace

RunCode streamOpen(StrRef name, uint16_t flags) {
  // A carried code below 128 would read as a stream number.
  if (RunCode code = strValid(name)) return isError(code) ? code : rc::BadInputData;
  if (name.len == 0 || name.len > kStreamNameMax || std::memchr(name.ptr, '\0', name.len))
    return rc::BadInputData;
  setUpTable();
  contextOnRelease(streamCloseAll);
  uint16_t stream = kFirstFile;
  while (stream < kStreamCount && table[stream].state != kFree) ++stream;
  RunCode code = 0;
  if (stream == kStreamCount) {
    code = rc::DataOutBound;
  } else if (strEquals(name, "CON"_sr)) {
    return flags == streamFlag::Write ? 1 : 0;
  } else {
    char path[kStreamNameMax + 1];
    std::memcpy(path, name.ptr, name.len);
    path[name.len] = '\0';
    char mode[6];
    modeFor(flags, mode);
    FILE* file = std::fopen(path, mode);
    if (file == nullptr && !(flags & streamFlag::ReadOnly)) {
      // Create a missing file; "x" never empties one that exists.
      if (FILE* created = std::fopen(path, "wb+xe")) {
        std::fclose(created);
        file = std::fopen(path, mode);
      }
    }
    // A folder opens for reading on this platform but holds no data.
    struct stat info;
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
      std::fclose(file);
      file = nullptr;
    }
    if (file != nullptr) {
      table[stream] = StreamEntry{kInUse, file};
      return stream;
    }
    code = (flags & streamFlag::ReadOnly) ? rc::FileNotFound : rc::PermissionDenied;
  }
  if (!(flags & streamFlag::Quiet)) errorDetail(code, name, true);
  return code;
}

RunCode streamClose(uint16_t stream) {
  FILE* file = fileOf(stream);
  if (file == nullptr) return rc::BadFileNumber;
  if (isStandard(stream)) return 0;
  table[stream] = StreamEntry{kFree, nullptr};
  return std::fclose(file) == 0 ? 0 : rc::FileIo;
}

void streamCloseAll() {
  for (uint16_t stream = kFirstFile; stream < kStreamCount; ++stream) streamClose(stream);
}

int64_t streamSize(uint16_t stream) {
  FILE* file = fileOf(stream);
  if (file == nullptr || isStandard(stream)) return -1;
  // No flush needed: streamWrite flushes every write before it returns.
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t streamPosition(uint16_t stream) {
  FILE* file = fileOf(stream);
  if (file == nullptr) return -1;
  return static_cast<int64_t>(ftello(file));
}

bool streamAtEnd(uint16_t stream) {
  FILE* file = fileOf(stream);
  if (file == nullptr) return true;
  if (isStandard(stream)) {
    int c = std::getc(file);
    if (c == EOF) return true;
    std::ungetc(c, file);
    return false;
  }
  int64_t position = streamPosition(stream);
  int64_t size = streamSize(stream);
  return position < 0 || size < 0 || position >= size;
}

int32_t streamRead(uint16_t stream, int64_t offset, int32_t count, char* buffer, uint32_t capacity) {
  FILE* file = fileOf(stream);
  if (file == nullptr || count < kStreamLinePiece || (buffer == nullptr && capacity > 0)) return kStreamFailed;
  bool line = count < 0;
  if (!line && static_cast<uint32_t>(count) > capacity) return kStreamFailed;
  if (!seekForRead(stream, file, offset)) return kStreamFailed;
  if (line) {
    uint32_t got = 0;
    LineResult result = readLine(stream, file, buffer, capacity, count == kStreamLinePiece, &got);
    if (result != LineResult::Ok && result != LineResult::Piece) return kStreamFailed;
    return static_cast<int32_t>(got);
  }
  return readCount(stream, file, buffer, static_cast<uint32_t>(count)) ? count : kStreamFailed;
}

StrRef streamReadText(uint16_t stream, int64_t offset, int32_t count) {
  FILE* file = fileOf(stream);
  if (file == nullptr || count < kStreamLinePiece || !seekForRead(stream, file, offset))
    return strError(errorRecord(rc::DiskIo, area::Streams));
  uint16_t mark = tempMark();
  uint32_t room = tempFree();
  if (room > 0xFFFF) room = 0xFFFF;
  if (count >= 0) {
    if (static_cast<uint32_t>(count) > room) return strError(errorRecord(rc::OutOfMemory, area::Streams));
    if (RunCode code = tempReserve(static_cast<uint16_t>(count), kNoFill)) return strError(code);
    if (!readCount(stream, file, tempTopBytes(), static_cast<uint32_t>(count))) {
      tempRelease(mark);
      return strError(errorRecord(rc::DiskIo, area::Streams));
    }
    return tempTop();
  }
  // A piece must hold a byte, or a reading loop would not advance.
  if (count == kStreamLinePiece && room == 0) return strError(errorRecord(rc::OutOfMemory, area::Streams));
  // Reserve all the room, read the line into it, then keep only the line:
  // the bytes stay where they are.
  if (RunCode code = tempReserve(static_cast<uint16_t>(room), kNoFill)) return strError(code);
  const char* bytes = tempTopBytes();
  uint32_t got = 0;
  LineResult result = readLine(stream, file, tempTopBytes(), room, count == kStreamLinePiece, &got);
  tempRelease(mark);
  if (result == LineResult::TooLong) return strError(errorRecord(rc::OutOfMemory, area::Streams));
  if (result == LineResult::Failed) return strError(errorRecord(rc::DiskIo, area::Streams));
  if (result == LineResult::Ok)
    while (got > 0 && bytes[got - 1] == kCtrlZ) --got;
  // Same slot, fewer bytes: this cannot fail and claims the bytes just read.
  tempReserve(static_cast<uint16_t>(got), kNoFill);
  return tempTop();
}

int32_t streamWrite(uint16_t stream, int64_t offset, StrRef text) {
  FILE* file = fileOf(stream);
  if (file == nullptr || stream == 0 || strValid(text)) return kStreamFailed;
  if (!seekForWrite(stream, file, offset)) return kStreamFailed;
  uint32_t done = 0;
  while (done < text.len) {
    uint32_t unit = text.len - done < kUnit ? text.len - done : kUnit;
    size_t put = std::fwrite(text.ptr + done, 1, unit, file);
    done += static_cast<uint32_t>(put);
    if (put < unit) break;
  }
  // Flushing here makes a full disk show at this write, not at a later close.
  if (std::fflush(file) != 0) return kStreamFailed;
  return static_cast<int32_t>(done);
}

int32_t streamWriteAll(uint16_t stream, int64_t offset, StrRef text) {
  int32_t written = streamWrite(stream, offset, text);
  if (written < 0 || static_cast<uint32_t>(written) != text.len) return kStreamFailed;
  return written;
}
