#include "html/whitespace.h"

#include <cstdint>

#include "html/shield.h"
#include "text/utf8.h"

namespace html {
namespace {

// The White_Space characters: tab to CR, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000; in shielded text also the stand-ins for U+000B and
// U+0085.
bool IsWhiteSpace(std::uint32_t cp, bool shielded) {
  return cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || (shielded && (cp == StandIn(0x0B) || cp == StandIn(0x85)));
}

// The length of the White_Space character at s[i] in UTF-8; 0 when none starts there.
std::size_t WhiteSpaceAt(std::string_view s, std::size_t i, bool shielded) {
  const std::size_t len = text::Utf8SequenceLength(s, i);
  return len != 0 && IsWhiteSpace(text::Utf8CodePoint(s, i, len), shielded) ? len : 0;
}

// The length of the White_Space character that ends at s[end - 1]; 0 when none ends there.
std::size_t WhiteSpaceBefore(std::string_view s, std::size_t end, bool shielded) {
  const auto b = static_cast<unsigned char>(s[end - 1]);
  if (b < 0x80) return (b == ' ' || (b >= '\t' && b <= '\r')) ? 1 : 0;
  // A lead byte never is a continuation byte, so the candidate start is unambiguous.
  for (std::size_t n : {2, 3, 4}) {
    if (end >= n && WhiteSpaceAt(s.substr(0, end), end - n, shielded) == n) return n;
  }
  return 0;
}

}  // namespace

std::string ExpandTabs(std::string_view html) {
  std::string expanded;
  expanded.reserve(html.size() + 16);
  for (char c : html) {
    if (c == '\t') {
      expanded.append(4, ' ');
    } else {
      expanded.push_back(c);
    }
  }
  return expanded;
}

std::string_view TrimmedWhiteSpace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = WhiteSpaceBefore(s, end, false);
    if (n == 0) break;
    end -= n;
  }
  std::size_t begin = 0;
  while (begin < end) {
    const std::size_t n = WhiteSpaceAt(s.substr(0, end), begin, false);
    if (n == 0) break;
    begin += n;
  }
  return s.substr(begin, end - begin);
}

void TrimWhiteSpace(std::string& out, std::size_t from, bool shielded) {
  std::size_t end = out.size();
  while (end > from) {
    const std::size_t n = WhiteSpaceBefore(out, end, shielded);
    if (n == 0) break;
    end -= n;
  }
  out.resize(end);
  std::size_t begin = from;
  while (begin < end) {
    const std::size_t n = WhiteSpaceAt(out, begin, shielded);
    if (n == 0) break;
    begin += n;
  }
  out.erase(from, begin - from);
}

}  // namespace html
