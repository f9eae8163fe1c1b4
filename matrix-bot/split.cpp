#include "matrix-bot/split.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "matrix-bot/compose.h"

namespace matrixbot {
namespace {

// Bytes of s as a canonical JSON string, quotes included. Bytes outside valid UTF-8 reach the
// homeserver as U+FFFD (the JSON writer sends \ufffd), three bytes each.
size_t StringSize(std::string_view s) {
  size_t n = 2;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
        n += 2;
      } else if (c < 0x20) {
        n += 6;
      } else {
        n += 1;
      }
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > s.size()) {
      n += 3;
      ++i;
      continue;
    }
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    bool ok = (c1 & 0xC0) == 0x80;
    if (c == 0xE0) ok = ok && c1 >= 0xA0;
    if (c == 0xED) ok = ok && c1 < 0xA0;
    if (c == 0xF0) ok = ok && c1 >= 0x90;
    if (c == 0xF4) ok = ok && c1 < 0x90;
    for (size_t k = 2; ok && k < len; ++k) {
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!ok) {
      n += 3;
      ++i;
      continue;
    }
    n += len;
    i += len;
  }
  return n;
}

size_t MemberSize(std::string_view key, std::string_view value) {
  return StringSize(key) + 1 + StringSize(value);
}

// A run of consecutive entries over both days: [begin, end) in the order today's, next day's.
struct Group {
  size_t begin;
  size_t end;
};

class Planner {
 public:
  Planner(const Representations& today, const Representations& nextDay)
      : today_(today), nextDay_(nextDay) {}

  size_t Count() const { return today_.size() + nextDay_.size(); }

  event::MessageContent Render(Group g) const {
    Representations t, n;
    for (size_t i = g.begin; i < g.end; ++i) {
      if (i < today_.size()) {
        t.push_back(today_[i]);
      } else {
        n.push_back(nextDay_[i - today_.size()]);
      }
    }
    return event::Render(ComposeMessage(t, n));
  }

  size_t Size(Group g) const { return CanonicalSize(Render(g)); }

  std::string Describe(size_t i) const {
    if (i < today_.size()) return "entry " + std::to_string(i + 1) + " of today";
    return "entry " + std::to_string(i - today_.size() + 1) + " of the next day";
  }

 private:
  const Representations& today_;
  const Representations& nextDay_;
};

}  // namespace

size_t CanonicalSize(const event::MessageContent& content) {
  // Sorted keys: body, format, formatted_body, msgtype. Empty optional members are not sent.
  size_t n = 2 + MemberSize("body", content.body);
  if (!content.format.empty()) n += 1 + MemberSize("format", content.format);
  if (!content.formattedBody.empty()) n += 1 + MemberSize("formatted_body", content.formattedBody);
  if (!content.msgType.empty()) n += 1 + MemberSize("msgtype", content.msgType);
  return n;
}

error::Result<std::vector<event::MessageContent>> PlanMessages(const Representations& today,
                                                               const Representations& nextDay,
                                                               size_t budget) {
  const Planner planner(today, nextDay);
  const size_t count = planner.Count();
  std::vector<event::MessageContent> parts;
  {
    event::MessageContent whole = planner.Render({0, count});
    if (CanonicalSize(whole) <= budget) {
      parts.push_back(std::move(whole));
      return parts;
    }
  }

  // Greedy from the front gives the fewest groups, since a group's size only grows with each
  // entry added to it. The end of each group is found by doubling, then halving, so a group
  // costs a few renders of about the budget's size, not one render per entry.
  for (size_t begin = 0; begin < count;) {
    const size_t alone = planner.Size({begin, begin + 1});
    if (alone > budget) {
      return error::Error(planner.Describe(begin) +
                          " is too large for one message: " + std::to_string(alone) +
                          " bytes, at most " + std::to_string(budget) + " bytes fit");
    }
    size_t fits = 1;  // entries known to fit
    size_t step = 1;
    size_t tooMany = 0;  // 0: no upper bound found yet
    while (tooMany == 0) {
      const size_t tryCount = std::min(fits + step, count - begin);
      if (tryCount == fits) break;  // reached the last entry
      if (planner.Size({begin, begin + tryCount}) <= budget) {
        fits = tryCount;
        step *= 2;
      } else {
        tooMany = tryCount;
      }
    }
    while (tooMany != 0 && tooMany - fits > 1) {
      const size_t mid = fits + (tooMany - fits) / 2;
      if (planner.Size({begin, begin + mid}) <= budget) {
        fits = mid;
      } else {
        tooMany = mid;
      }
    }
    parts.push_back(planner.Render({begin, begin + fits}));
    begin += fits;
  }
  return parts;
}

}  // namespace matrixbot
