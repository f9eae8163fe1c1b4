#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// s in double quotes, with a backslash before " and \ and escapes for control bytes, bytes
// outside valid UTF-8 and unprintable characters (\n, \x00, \u00a0 ...).
std::string Quote(std::string_view s);

// The escapes of Quote without the quotes around s: " and \ stay as they are, so that a text
// from elsewhere can stand inside a line of ours without a byte that breaks or hides it.
std::string EscapeUnprintable(std::string_view s);
// The same, appended to out.
void AppendEscapedUnprintable(std::string& out, std::string_view s);

// Whether a character is written as an escape: all but letters, marks, numbers, punctuation,
// symbols and the ASCII blank, after one pinned version of Unicode (kUnicodeVersion), so that
// controls, blanks, invisible formatting, private use, noncharacters and every code point that
// version leaves unassigned are escaped.
bool IsUnprintable(std::uint32_t cp);

// s as a YAML single-quoted scalar, for a settings line to paste: in quotes, each ' doubled.
std::string SingleQuoted(std::string_view s);

}  // namespace text
