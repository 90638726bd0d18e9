// Counted strings: a pointer and a 16-bit length, or a carried RunCode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/runcode.h"

// Never zero-terminated inside the system. A null ptr means "no string":
// len then carries a RunCode (0 counts as 65535). An empty string is a
// non-null ptr with len 0.
struct StrRef {
  const char* ptr;
  uint16_t len;

  constexpr const char* begin() const { return ptr; }
  constexpr const char* end() const { return ptr + len; }
  constexpr uint8_t at(uint16_t i) const { return static_cast<uint8_t>(ptr[i]); }
  constexpr std::string_view view() const { return ptr ? std::string_view(ptr, len) : std::string_view(); }
};

constexpr StrRef strMake(const char* ptr, uint16_t len) { return StrRef{ptr, len}; }

// A null text gives code 163; longer texts are kept to 16 bits.
inline StrRef strFromText(const char* text) {
  if (text == nullptr) return StrRef{nullptr, rc::BadInputData};
  return StrRef{text, static_cast<uint16_t>(std::strlen(text))};
}

constexpr StrRef strError(RunCode code) { return StrRef{nullptr, code}; }

// 0 for a string, else the carried code (65535 when it carries 0).
constexpr RunCode strValid(StrRef s) {
  if (s.ptr != nullptr) return 0;
  return s.len == 0 ? rc::Undefined : s.len;
}

constexpr bool strEquals(StrRef a, StrRef b) {
  return a.ptr && b.ptr && a.view() == b.view();
}

constexpr StrRef operator""_sr(const char* text, size_t len) {
  return StrRef{text, static_cast<uint16_t>(len)};
}

inline constexpr StrRef kEmpty{"", 0};

// Binds `var` to a StrRef result and returns its carried code, if any, from
// the enclosing function.
#define FETCH_TEXT(var, expr) \
  StrRef var = (expr);        \
  if (RunCode code_ = strValid(var)) return code_
