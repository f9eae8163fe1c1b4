#pragma once

#include <string>
#include <string_view>

namespace text {

// ASCII letters only: protocol words (schemes, host names, header names) are ASCII, and
// other bytes must pass unchanged.
char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

// s without blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view s);
// s without ASCII white space (blank, tab, LF, VT, FF, CR) at either end.
std::string_view TrimAsciiSpace(std::string_view s);

// Whether every byte of s is visible ASCII, 0x21 to 0x7e: what a header value such as a bearer
// token may hold without a blank, a line break or another byte that would end or break it.
bool IsVisibleAscii(std::string_view s);

// The value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace text
