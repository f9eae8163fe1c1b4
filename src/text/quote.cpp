#include "text/quote.h"

#include <cstdint>

#include "text/utf8.h"

namespace text {
namespace {

void AppendHexEscape(std::string& out, char kind, std::uint32_t value, int digits) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(kind);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xf]);
  }
}

// The short escape of a control character ("\n"), or nullptr.
const char* ShortEscape(std::uint32_t cp) {
  switch (cp) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default:
      return nullptr;
  }
}

void AppendEscaped(std::string& out, std::string_view s, bool escapeQuotes) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = Utf8SequenceLength(s, i);
    if (len == 0) {
      AppendHexEscape(out, 'x', static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    const std::uint32_t cp = Utf8CodePoint(s, i, len);
    if (escapeQuotes && (cp == '"' || cp == '\\')) {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (const char* escape = ShortEscape(cp)) {
      out += escape;
    } else if (cp < 0x20 || cp == 0x7f) {
      AppendHexEscape(out, 'x', cp, 2);
    } else if (cp >= 0x80 && IsUnprintable(cp)) {
      if (cp < 0x10000) {
        AppendHexEscape(out, 'u', cp, 4);
      } else {
        AppendHexEscape(out, 'U', cp, 8);
      }
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
}

}  // namespace

bool IsUnprintable(std::uint32_t cp) {
  struct Range {
    std::uint32_t from, to;
  };
  static constexpr Range kRanges[] = {
      {0x80, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},     {0x61C, 0x61C},
      {0x6DD, 0x6DD},     {0x70F, 0x70F},      {0x8E2, 0x8E2},     {0x1680, 0x1680},
      {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},   {0x205F, 0x2064},
      {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  if ((cp & 0xFFFE) == 0xFFFE) return true;  // U+xxFFFE and U+xxFFFF
  for (const Range& r : kRanges) {
    if (cp >= r.from && cp <= r.to) return true;
  }
  return false;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  AppendEscaped(out, s, true);
  out += "\"";
  return out;
}

std::string EscapeUnprintable(std::string_view s) {
  std::string out;
  AppendEscapedUnprintable(out, s);
  return out;
}

std::string SingleQuoted(std::string_view s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

void AppendEscapedUnprintable(std::string& out, std::string_view s) {
  // Most texts are printable ASCII throughout: they go as they are, without decoding.
  const auto printable = [](char c) { return c >= 0x20 && c < 0x7f; };
  std::size_t plain = 0;
  while (plain < s.size() && printable(s[plain])) ++plain;
  out.append(s.substr(0, plain));
  if (plain < s.size()) AppendEscaped(out, s.substr(plain), false);
}

}  // namespace text
