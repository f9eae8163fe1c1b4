/*
 * Renders text for output by passing printable characters through and writing the others as
 * backslash escapes. Quote and EscapeUnprintable both rely on AppendEscaped, which walks the UTF-8
 * text one character at a time and asks IsUnprintable about those outside ASCII. SingleQuoted
 * stands apart: it doubles single quotes and escapes nothing else.
 */
#include "text/quote.h"

#include <algorithm>
#include <cstdint>

#include "text/printable_table.h"
#include "text/utf8.h"

namespace text {
namespace {

void AppendHexEscape(std::string& out, char kind, std::uint32_t value, int digits) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(kind);
  // Highest digit first: 0xa0 in four digits goes through shifts 12, 8, 4 and 0 and gives 00a0.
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
      // No valid sequence starts here: one byte is escaped and decoding resumes at the next, so a
      // stray byte cannot swallow the text after it.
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
      // The short form has room for four digits; U+E0001 needs the eight of \U000e0001.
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
  const CodePointRange* end = kPrintableRanges + kPrintableRangeCount;
  // The first range that ends at or after cp: cp is printable when that range holds it.
  const CodePointRange* r =
      std::lower_bound(kPrintableRanges, end, cp,
                       [](const CodePointRange& x, std::uint32_t c) { return x.last < c; });
  // U+070D ends a range and U+070E lies in a gap: the search for 0x70e skips to the next range,
  // whose first is larger.
  return r == end || cp < r->first;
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
  // The bytes before the cut are ASCII, so the cut cannot fall inside a UTF-8 sequence.
  if (plain < s.size()) AppendEscaped(out, s.substr(plain), false);
}

}  // namespace text
