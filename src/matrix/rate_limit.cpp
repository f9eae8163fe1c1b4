#include "matrix/rate_limit.h"

#include <string_view>

#include "json/cursor.h"

namespace matrix {
namespace {

// Longer than any wait a run could be asked to make (a day is 8 digits of milliseconds).
constexpr size_t kMaxDigits = 12;

// A count of decimal digits only.
std::optional<int64_t> ReadCount(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxDigits) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int64_t> BodyRetryAfterMs(std::string_view body) {
  auto cursor = json::Parse(body);
  if (!cursor || cursor->Peek() != json::Kind::kObject) return std::nullopt;
  std::optional<int64_t> found;
  cursor->EnterObject();
  std::string key;
  while (cursor->NextMember(key)) {
    if (key == "retry_after_ms" && cursor->Peek() == json::Kind::kNumber) {
      found = ReadCount(cursor->ReadNumber());  // the last occurrence of a member counts
    } else {
      if (key == "retry_after_ms") found.reset();
      cursor->Skip();
    }
  }
  return found;
}

}  // namespace

std::optional<std::chrono::milliseconds> RetryAfter(const http::Answer& answer) {
  if (answer.status != 429) return std::nullopt;
  if (auto ms = BodyRetryAfterMs(answer.body)) return std::chrono::milliseconds(*ms);
  if (auto seconds = ReadCount(answer.retryAfter)) return std::chrono::seconds(*seconds);
  return std::nullopt;
}

}  // namespace matrix
