// Terminal backend: character mode, key bytes read as keys, Latin-1 text written as UTF-8.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/bytes.h"
#include "ui/platform/term/termshared.h"

namespace {

termios saved{};
bool raw = false;
bool restoreAtExit = false;
bool inputEnded = false;

std::string pending;  // bytes read but not yet taken as keys

constexpr int kSequenceWaitMs = 30;  // an Escape alone is not followed by more bytes

// Reads what standard input has within `waitMs` into `pending`; false when nothing came.
bool fill(int waitMs) {
  if (inputEnded) return false;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, waitMs) <= 0) return false;
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    inputEnded = true;
    return false;
  }
  pending.append(buffer, static_cast<size_t>(n));
  return true;
}

uint8_t take() {
  uint8_t byte = static_cast<uint8_t>(pending[0]);
  pending.erase(0, 1);
  return byte;
}

// The key of an escape sequence after "ESC [" (arrows, Home, End, Delete,
// Page Up/Down, Shift+Tab); 0 for one that names no key of the forms.
TermKey sequenceKey() {
  std::string body;
  while (!pending.empty() || fill(kSequenceWaitMs)) {
    char c = static_cast<char>(take());
    body += c;
    if (c >= 0x40 && c <= 0x7E) break;
  }
  if (body == "Z") return TermKey{vk::Tab, '\t', true};
  if (body == "A") return TermKey{vk::Up, 0, false};
  if (body == "B") return TermKey{vk::Down, 0, false};
  if (body == "C") return TermKey{vk::Right, 0, false};
  if (body == "D") return TermKey{vk::Left, 0, false};
  if (body == "H" || body == "1~") return TermKey{vk::Home, 0, false};
  if (body == "F" || body == "4~") return TermKey{vk::End, 0, false};
  if (body == "3~") return TermKey{vk::Delete, 0, false};
  if (body == "5~") return TermKey{vk::Prior, 0, false};
  if (body == "6~") return TermKey{vk::Next, 0, false};
  return TermKey{0, 0, false};
}

// A UTF-8 sequence starting with `lead`: its Latin-1 byte, or 0 when the
// character has none.
uint8_t utf8Character(uint8_t lead) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t value = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (pending.empty() && !fill(kSequenceWaitMs)) return 0;
    value = value << 6 | (take() & 0x3F);
  }
  return more > 0 && value <= 0xFF ? static_cast<uint8_t>(value) : 0;
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void writeUtf8(int fd, std::string_view latin1) {
  std::string bytes;
  for (char c : latin1) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      bytes += c;
    } else {
      bytes += static_cast<char>(0xC0 | (byte >> 6));
      bytes += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  writeAll(fd, bytes);
}

}  // namespace

void termRaw() {
  if (raw || tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios changed = saved;
  // Keys arrive one by one and unechoed; Ctrl+C is a key (it cancels the
  // form) so that the terminal's settings are always given back.
  changed.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  changed.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
  changed.c_cc[VMIN] = 1;
  changed.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &changed) != 0) return;
  raw = true;
  if (!restoreAtExit) {
    restoreAtExit = true;
    std::atexit(termRestore);
  }
}

void termRestore() {
  if (!raw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  raw = false;
}

bool termReadKey(TermKey& key, int waitMs) {
  if (pending.empty() && !fill(waitMs)) {
    if (!inputEnded) return false;
    key = TermKey{vk::Escape, 27, false};
    return true;
  }
  uint8_t byte = take();
  switch (byte) {
    case '\r':
    case '\n': key = TermKey{vk::Return, '\r', false}; return true;
    case '\t': key = TermKey{vk::Tab, '\t', false}; return true;
    case 8:
    case 127: key = TermKey{vk::Back, 8, false}; return true;
    case 3:  // Ctrl+C
    case 4:  // Ctrl+D
      key = TermKey{vk::Escape, 27, false};
      return true;
    case 27:
      if (pending.empty() && !fill(kSequenceWaitMs)) {
        key = TermKey{vk::Escape, 27, false};
        return true;
      }
      if (pending[0] == '[' || pending[0] == 'O') {
        take();
        key = sequenceKey();
        return true;
      }
      key = TermKey{vk::Escape, 27, false};
      return true;
    default: break;
  }
  if (byte >= 0x80) byte = utf8Character(byte);
  if (byte < 32) {
    key = TermKey{0, 0, false};
    return true;
  }
  uint16_t virtualKey = 0;
  if (isSmall(byte)) virtualKey = static_cast<uint16_t>(byte - 32);
  if (isCapital(byte) || isDigit(byte)) virtualKey = byte;
  if (byte == ' ') virtualKey = vk::Space;
  key = TermKey{virtualKey, byte, false};
  return true;
}

void termWrite(std::string_view latin1) { writeUtf8(STDOUT_FILENO, latin1); }

void termWriteError(std::string_view latin1) { writeUtf8(STDERR_FILENO, latin1); }
