// Texts between the system and the server: Latin-1 inside, UTF-8 on the connection.
#include "data/encoding.h"

#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Every Latin-1 byte takes at most two in UTF-8.
char wideText[2 * 0xFFFF + 1];

// The length of the valid UTF-8 sequence at `p` (at most `room` bytes) and
// its code point; 0 for an invalid one.
uint32_t sequence(const uint8_t* p, uint32_t room, uint32_t& point) {
  uint8_t lead = p[0];
  uint32_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (length == 0 || length > room) return 0;
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (uint32_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    point = (point << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and points beyond Unicode are not characters.
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

StrRef latin1FromUtf8(const char* bytes, uint32_t len) {
  TempScope scope;
  StrBuild build = strBuildStart();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < len && build.code == 0;) {
    if (p[i] < 0x80) {
      strBuildByte(build, static_cast<char>(p[i++]));
      continue;
    }
    uint32_t point = 0;
    uint32_t length = sequence(p + i, len - i, point);
    strBuildByte(build, length != 0 && point <= 0xFF ? static_cast<char>(point) : kReplacementByte);
    i += length == 0 ? 1 : length;
  }
  if (build.code) return strError(rc::StringTooLong);
  return scope.result(strBuildEnd(build));
}

const char* utf8Z(StrRef text, RunCode& code) {
  code = strValid(text);
  if (code) return nullptr;
  uint32_t wide = text.len;
  for (uint16_t i = 0; i < text.len; ++i) wide += text.at(i) >> 7;
  char* out = wideText;
  StrBuild build{};
  if (wide < 0xFFFF) {
    build = strBuildStart();
    strBuildFill(build, '\0', wide + 1);
    if (build.code) {
      code = build.code;
      return nullptr;
    }
    out = build.bytes;
  }
  uint32_t n = 0;
  for (uint16_t i = 0; i < text.len; ++i) {
    uint8_t c = text.at(i);
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else {
      out[n++] = static_cast<char>(0xC0 | (c >> 6));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[n] = '\0';
  if (out != wideText) strBuildEnd(build);
  return out;
}
