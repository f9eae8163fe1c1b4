/*
 * Holds the rules of a post that work on their arguments alone: which date is stale, what size
 * fits, when two posts are the same and how a numeric setting is read.
 */
#include "post/policy.h"

#include <algorithm>
#include <cstdio>

#include "post/sha256.h"

namespace post {

std::string SlashedDate(const Date& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", d.year, d.month, d.day);
  return text;
}

bool WrittenBeforeToday(const Date& written, const Date& today) { return written < today; }

// Base64 gives 4 characters for each started group of 3 bytes: 4 bytes make (4 + 2) / 3 = 2
// groups, so 8 characters.
bool FitsOneArgument(std::uint64_t fileBytes) { return (fileBytes + 2) / 3 * 4 <= kMaxArgument; }

std::string Fingerprint(const Date& day, std::string_view today, std::string_view nextDay) {
  std::string text = DashedDate(day);
  text += '\n';
  text += today;
  text += '\n';
  text += nextDay;
  text += '\n';
  return Sha256Hex(text);
}

bool SameFingerprint(std::string_view kept, std::string_view fingerprint) {
  while (!kept.empty() && kept.back() == '\n') kept.remove_suffix(1);
  return kept == fingerprint;
}

std::optional<std::uint64_t> WholeNumber(const char* value, std::uint64_t fallback) {
  if (value == nullptr || *value == '\0') return fallback;
  constexpr std::uint64_t kCap = 1'000'000'000'000;
  std::uint64_t n = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    // Capping at each digit keeps the product far below the 64-bit limit, and the loop still
    // reaches a bad character after the cap.
    n = std::min(kCap, n * 10 + static_cast<std::uint64_t>(*c - '0'));
  }
  return n;
}

}  // namespace post
