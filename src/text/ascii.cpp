/*
 * Compares, trims and checks byte strings by plain ASCII rules, so results do not depend on the
 * locale. The folding functions all rest on the single-character ToLowerAscii; the two trimmers
 * share one template and differ in the predicate passed to it. Trimming returns a view into the
 * caller's text, which must outlive it.
 */
#include "text/ascii.h"

namespace text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAsciiSpace(char c) { return IsBlank(c) || (c >= '\n' && c <= '\r'); }

template <typename Pred>
std::string_view Trim(std::string_view s, Pred drop) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal lengths make the prefix comparison cover both texts whole.
  return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ToLowerAscii(s[i]) != ToLowerAscii(prefix[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) { return Trim(s, IsBlank); }
std::string_view TrimAsciiSpace(std::string_view s) { return Trim(s, IsAsciiSpace); }

bool IsVisibleAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return false;
  }
  return true;
}

}  // namespace text
