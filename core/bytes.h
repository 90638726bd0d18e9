// Byte classes of the single-byte texts: ASCII letters, digits, blanks, quotes.
#pragma once

// A quote that opens or closes a literal: ' or ".
constexpr bool isQuote(char c) { return c == '\'' || c == '"'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isSmall(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isCapital(c) || isSmall(c); }
// The space alone (a TAB is kept).
constexpr bool isSpaceChar(char c) { return c == ' '; }
// A blank between fields: space or TAB.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
// A blank or a line end.
constexpr bool isBlankOrLineEnd(char c) { return isBlank(c) || c == '\r' || c == '\n'; }
// White space as C's isspace in the "C" locale.
constexpr bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// ASCII case changes; every other byte (Latin-1 letters too) stays as it is.
constexpr char upper(char c) { return isSmall(c) ? static_cast<char>(c - 32) : c; }
constexpr char lower(char c) { return isCapital(c) ? static_cast<char>(c + 32) : c; }
