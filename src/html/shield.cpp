#include "html/shield.h"

#include <cstddef>
#include <utility>

#include "text/utf8.h"

namespace html {
namespace {

// Stand-ins: U+10FE00 to U+10FF9F. The escape: U+10FFA0. A text's own character of either is
// the escape and its mirror, 0x200 below it (U+10FC00 to U+10FDA0). All are private-use
// characters that the parser passes unchanged.
constexpr std::uint32_t kStandInBase = 0x10FE00;
constexpr std::uint32_t kEscape = 0x10FFA0;
constexpr std::uint32_t kMirrorOffset = 0x200;

bool IsStandIn(std::uint32_t cp) { return cp >= kStandInBase && cp < kEscape; }
bool IsEscaped(std::uint32_t cp) { return cp >= kStandInBase && cp <= kEscape; }
bool IsMirror(std::uint32_t cp) {
  return cp >= kStandInBase - kMirrorOffset && cp <= kEscape - kMirrorOffset;
}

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

bool NeedsShield(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {  // the common case, without decoding
      ++i;
      continue;
    }
    const auto [cp, len] = DecodeAt(text, i);
    if (len != 0 && (IsShielded(cp) || IsEscaped(cp))) return true;
    i += len == 0 ? 1 : len;
  }
  return false;
}

std::string ShieldControls(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = DecodeAt(text, i);
    if (len != 0 && IsShielded(cp)) {
      text::AppendUtf8(out, StandIn(cp));
    } else if (len != 0 && IsEscaped(cp)) {
      text::AppendUtf8(out, kEscape);
      text::AppendUtf8(out, cp - kMirrorOffset);
    } else {
      out.append(text, i, len == 0 ? 1 : len);  // bytes that start no valid sequence pass
    }
    i += len == 0 ? 1 : len;
  }
  return out;
}

void UnshieldControls(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, len] = DecodeAt(text, i);
    if (len != 0 && cp == kEscape && i + len < text.size()) {
      const auto [mirror, mirrorLen] = DecodeAt(text, i + len);
      if (mirrorLen != 0 && IsMirror(mirror)) {
        text::AppendUtf8(out, mirror + kMirrorOffset);
        i += len + mirrorLen;
        continue;
      }
    }
    if (len != 0 && IsStandIn(cp)) {
      text::AppendUtf8(out, FromStandIn(cp));
    } else {
      out.append(text, i, len == 0 ? 1 : len);
    }
    i += len == 0 ? 1 : len;
  }
  text = std::move(out);
}

}  // namespace html
