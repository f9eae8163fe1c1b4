/*
 * Converts the bytes of pages and CSV exports to UTF-8 before they are parsed. Both entry points
 * look for a byte-order mark first and fall back on windows-1252 when the bytes are not valid
 * UTF-8, but only a page can name its charset itself, in a meta tag. They differ in undefined
 * windows-1252 bytes too: a page keeps them as control characters, while a CSV export is refused.
 */
#include "import/encoding.h"

#include <array>
#include <cstdint>

#include "text/ascii.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace import {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The code points of windows-1252's bytes 0x80 to 0x9F; 0 where it defines none.
constexpr std::array<std::uint16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Browsers map the undefined bytes to the C1 controls of the same value; with `strict` they
// make the text unreadable instead.
std::optional<std::string> Windows1252ToUtf8(std::string_view bytes, bool strict) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes outside 0x80 to 0x9F have the same number as their code point, so 0xE4 becomes U+00E4
    // without the table.
    std::uint32_t cp = b;
    if (b >= 0x80 && b < 0xA0) {
      cp = kHigh[b - 0x80];
      if (cp == 0) {
        if (strict) return std::nullopt;
        cp = b;
      }
    }
    text::AppendUtf8(out, cp);
  }
  return out;
}

enum class Charset { kNone, kUtf8, kWindows1252, kOther };

Charset FromLabel(std::string_view label) {
  static constexpr std::string_view kUtf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};
  static constexpr std::string_view kLatin[] = {
      "iso-8859-1",  "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "latin1",
      "l1",          "windows-1252", "cp1252",   "x-cp1252",   "cp819",           "ibm819",
      "csisolatin1", "iso-ir-100",   "us-ascii", "ascii",      "ansi_x3.4-1968"};
  for (std::string_view l : kUtf8) {
    if (text::EqualsIgnoreCase(label, l)) return Charset::kUtf8;
  }
  for (std::string_view l : kLatin) {
    if (text::EqualsIgnoreCase(label, l)) return Charset::kWindows1252;
  }
  // A label that is not listed is kept apart from having no label: PageToUtf8 reports the first
  // and guesses only for the second.
  return Charset::kOther;
}

// The charset label in the first meta tag that names one, among the first 4 KiB.
std::string_view MetaCharset(std::string_view bytes) {
  // Lowering ASCII letters changes no lengths, so a position in head is also one in bytes.
  const std::string head = text::ToLowerAscii(bytes.substr(0, 4096));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 1)) {
    const size_t end = head.find('>', at);
    // When the tag has no ">" within the part searched, end - at is huge and substr cuts it to
    // what is left.
    const std::string_view tag = std::string_view(head).substr(at, end - at);
    size_t i = tag.find("charset");
    if (i == std::string_view::npos) continue;
    // Skips the 7 letters of "charset" and blanks before the "=".
    i = tag.find_first_not_of(" \t\n\r\f", i + 7);
    if (i == std::string_view::npos || tag[i] != '=') continue;
    i = tag.find_first_not_of(" \t\n\r\f\"'", i + 1);
    if (i == std::string_view::npos) continue;
    // Both forms end here: charset="utf-8" at its quote, and content="text/html; charset=utf-8" at
    // the quote that closes content. An unquoted label runs to the end of the tag, which excludes
    // the ">".
    const size_t stop = tag.find_first_of(" \t\n\r\f\"';/", i);
    const size_t len = (stop == std::string_view::npos ? tag.size() : stop) - i;
    // Taken from bytes and not from head, which is destroyed on return; the label also keeps its
    // own case for the error message.
    return bytes.substr(at + i, len);
  }
  return {};
}

}  // namespace

error::Result<std::string> PageToUtf8(std::string_view name, std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) return std::string(bytes.substr(kBom.size()));
  const std::string_view label = MetaCharset(bytes);
  Charset charset = label.empty() ? Charset::kNone : FromLabel(label);
  if (charset == Charset::kOther) {
    return error::Error(text::EscapeUnprintable(name) + ": the charset " + text::Quote(label) +
                        " is not read (UTF-8, ISO-8859-1 and windows-1252 are)");
  }
  if (charset == Charset::kNone) {
    // Text in pure ASCII is valid UTF-8 and reads the same either way.
    charset = text::IsValidUtf8(bytes) ? Charset::kUtf8 : Charset::kWindows1252;
  }
  if (charset == Charset::kUtf8) return std::string(bytes);
  // Without strict the conversion has no failing path, so the result can be dereferenced
  // unchecked.
  return *Windows1252ToUtf8(bytes, false);
}

std::optional<std::string> CsvToUtf8(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  if (text::IsValidUtf8(bytes)) return std::string(bytes);
  // An undefined byte gives nothing here, which FromCsv reports as an error that names the file.
  return Windows1252ToUtf8(bytes, true);
}

}  // namespace import
