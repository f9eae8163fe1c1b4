#include "html/shield.h"

#include <cstddef>
#include <utility>

#include "text/utf8.h"

namespace html {
namespace {

constexpr std::uint32_t kStandInBase = 0x10FE00;
constexpr std::uint32_t kStandInEnd = 0x10FFA0;

std::uint32_t FromStandIn(std::uint32_t standIn) {
  if (standIn >= 0x10FF00) return standIn - 0x10FF00;
  if (standIn < kStandInBase + 0x40) return 0xFDD0 + (standIn - kStandInBase);
  const std::uint32_t k = standIn - kStandInBase - 0x40;
  return ((k / 2) << 16) | 0xFFFE | (k & 1);
}

// The code point of the valid UTF-8 sequence at s[i], and its length; length 0 when none.
std::pair<std::uint32_t, std::size_t> DecodeAt(std::string_view s, std::size_t i) {
  const std::size_t len = text::Utf8SequenceLength(s, i);
  return {len == 0 ? 0 : text::Utf8CodePoint(s, i, len), len};
}

// text with every code point that `match` picks replaced by `replace` of it; bytes that start no
// valid sequence pass unchanged.
std::string Replace(std::string_view text, bool (*match)(std::uint32_t),
                    std::uint32_t (*replace)(std::uint32_t), std::size_t extra) {
  std::string out;
  out.reserve(text.size() + extra);
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = DecodeAt(text, i);
    if (len != 0 && match(cp)) {
      text::AppendUtf8(out, replace(cp));
    } else {
      out.append(text, i, len == 0 ? 1 : len);
    }
    i += len == 0 ? 1 : len;
  }
  return out;
}

}  // namespace

std::uint32_t StandIn(std::uint32_t cp) {
  if (cp < 0x100) return 0x10FF00 + cp;
  if (cp <= 0xFDEF) return kStandInBase + (cp - 0xFDD0);
  return kStandInBase + 0x40 + 2 * (cp >> 16) + (cp & 1);
}

bool IsShielded(std::uint32_t cp) {
  return (cp >= 0x01 && cp <= 0x08) || cp == 0x0B || (cp >= 0x0E && cp <= 0x1F) ||
         (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

bool IsStandIn(std::uint32_t cp) { return cp >= kStandInBase && cp < kStandInEnd; }

bool HoldsStandIn(std::string_view text) {
  // Every stand-in is a four-byte sequence; find its lead bytes first.
  for (std::size_t i = text.find('\xF4'); i != std::string_view::npos;
       i = text.find('\xF4', i + 1)) {
    const auto [cp, len] = DecodeAt(text, i);
    if (len != 0 && IsStandIn(cp)) return true;
  }
  return false;
}

bool NeedsShield(std::string_view text) {
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {  // the common case, without decoding
      ++i;
      continue;
    }
    const auto [cp, len] = DecodeAt(text, i);
    if (len == 0) {
      ++i;
      continue;
    }
    if (IsStandIn(cp)) return false;
    any = any || IsShielded(cp);
    i += len;
  }
  return any;
}

std::string ShieldControls(std::string_view text) { return Replace(text, IsShielded, StandIn, 64); }

void UnshieldControls(std::string& text) { text = Replace(text, IsStandIn, FromStandIn, 0); }

}  // namespace html
