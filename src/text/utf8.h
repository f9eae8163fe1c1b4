#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Length of the well-formed UTF-8 sequence that starts at s[i]: 1 for ASCII, 2 to 4 for a
// multi-byte sequence, 0 when none starts there (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, or anything above U+10FFFF).
inline std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto continuation = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
  const unsigned char lead = at(i);
  const std::size_t left = s.size() - i;
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return left >= 2 && continuation(i + 1) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3 || !continuation(i + 1) || !continuation(i + 2)) return 0;
    if (lead == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && at(i + 1) >= 0xA0) return 0;  // UTF-16 surrogate
    return 3;
  }
  if (lead > 0xF4 || left < 4 || !continuation(i + 1) || !continuation(i + 2) ||
      !continuation(i + 3)) {
    return 0;
  }
  if (lead == 0xF0 && at(i + 1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && at(i + 1) >= 0x90) return 0;  // above U+10FFFF
  return 4;
}

// The code point of the well-formed sequence of len bytes at s[i].
inline std::uint32_t Utf8CodePoint(std::string_view s, std::size_t i, std::size_t len) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::uint32_t cp = len == 1 ? lead : lead & (0xFFu >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  }
  return cp;
}

// Appends the UTF-8 form of a code point up to U+10FFFF.
inline void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Whether all of s is well-formed UTF-8.
inline bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = Utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace text
