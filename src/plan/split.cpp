#include "plan/split.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "plan/compose.h"
#include "text/utf8.h"

namespace plan {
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
    const size_t len = text::Utf8SequenceLength(s, i);
    if (len == 0) {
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
  Planner(const Entries& today, const Entries& nextDay) : today_(today), nextDay_(nextDay) {
    // The markup an entry adds whatever its values: one entry more of empty values.
    const Entries one(1), two(2);
    fixed_ = Compose(two, {}).size() - Compose(one, {}).size();
    prefix_.reserve(Count() + 1);
    prefix_.push_back(0);
    for (size_t i = 0; i < Count(); ++i) {
      const Entry& r = At(i);
      size_t values = 0;
      for (const Field& field : kFields) values += (r.*field.member).size();
      prefix_.push_back(prefix_.back() + fixed_ + values);
    }
  }

  size_t Count() const { return today_.size() + nextDay_.size(); }

  event::MessageContent Render(Group g) const {
    Entries t, n;
    for (size_t i = g.begin; i < g.end; ++i) (i < today_.size() ? t : n).push_back(At(i));
    return event::Render(Compose(t, n));
  }

  // A lower bound of the group's size: its entries' markup and values before escaping. The
  // message holds at least these bytes, and the content at least the message.
  size_t Weight(Group g) const { return prefix_[g.end] - prefix_[g.begin]; }

  // What an entry added to a group adds to the size at least, beyond its weight. The HTML
  // grows by the entry's block, the weight at least. The plain text keeps all it had (the
  // group's markup ends with a line break and closes every element it opens, so the parse of
  // what follows changes nothing before it) and grows by the entry's lines, whose labels and
  // marks are there whatever the values hold. So an entry of empty values adds the least.
  size_t GrowthBeyondWeight() const {
    const Entries one(1), two(2);
    const size_t growth = CanonicalSize(event::Render(Compose(two, {}))) -
                          CanonicalSize(event::Render(Compose(one, {})));
    return growth > fixed_ ? growth - fixed_ : 0;
  }

  // How many entries from begin on weigh at most limit together, each counted with extra
  // bytes beyond its weight.
  size_t CountWithin(size_t begin, double limit, size_t extra = 0) const {
    if (limit < 0) return 0;
    const auto within = [&](size_t end) {
      return static_cast<double>(prefix_[end] - prefix_[begin] + extra * (end - begin)) <= limit;
    };
    size_t lo = begin, hi = Count();  // within(lo)
    while (lo < hi) {
      const size_t mid = hi - (hi - lo) / 2;
      if (within(mid)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo - begin;
  }

  std::string Describe(size_t i) const {
    if (i < today_.size()) return "entry " + std::to_string(i + 1) + " of today";
    return "entry " + std::to_string(i - today_.size() + 1) + " of the next day";
  }

 private:
  const Entry& At(size_t i) const {
    return i < today_.size() ? today_[i] : nextDay_[i - today_.size()];
  }

  const Entries& today_;
  const Entries& nextDay_;
  size_t fixed_ = 0;
  std::vector<size_t> prefix_;  // prefix_[i]: the weight of the first i entries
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

error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay, size_t budget) {
  const Planner planner(today, nextDay);
  const size_t count = planner.Count();
  std::vector<event::MessageContent> parts;
  // Bytes of content per byte of weight, from the latest render; 0 until there is one.
  double bytesPerWeight = 0;
  const auto render = [&](Group g, size_t& size) {
    event::MessageContent content = planner.Render(g);
    size = CanonicalSize(content);
    if (g.end > g.begin) {
      bytesPerWeight = static_cast<double>(size) / static_cast<double>(planner.Weight(g));
    }
    return content;
  };

  if (planner.Weight({0, count}) <= budget) {
    size_t size = 0;
    event::MessageContent whole = render({0, count}, size);
    if (size <= budget) {
      parts.push_back(std::move(whole));
      return parts;
    }
  }

  // Greedy from the front gives the fewest groups, since a group's size only grows with each
  // entry added to it. A group's end lies between the count known to fit and the first count
  // known not to, at first the count whose weight alone exceeds the budget, and after each
  // render that fits the count whose least growth would take it over. Renders are what costs,
  // so each count tried is the one the sizes seen so far point to (the size grows about in step
  // with the weight), with a halving now and then so that the search stays logarithmic. A
  // group of ordinary entries mostly costs one render, of the largest count that fits, which
  // becomes the part; sometimes a second one, of one entry more.
  const size_t extra = planner.GrowthBeyondWeight();
  for (size_t begin = 0; begin < count;) {
    size_t fits = 0, fitsSize = 0;
    event::MessageContent fitting;
    size_t tooMany = planner.CountWithin(begin, static_cast<double>(budget)) + 1;
    size_t tooManySize = 0;  // 0 while that count is ruled out by a bound, not by a render
    // Guesses in a row that did not halve the interval; at two (or with nothing to guess from)
    // the next try halves it.
    int slowGuesses = bytesPerWeight == 0 ? 2 : 0;
    while (tooMany - fits > 1) {
      size_t tryCount;
      const bool halving = slowGuesses == 2;
      if (halving) {
        tryCount = fits + (tooMany - fits) / 2;
      } else {
        // The weight at which the size reaches the budget: on the line through this group's
        // two renders nearest to it, or else at the latest ratio of size to weight.
        double target = static_cast<double>(budget) / bytesPerWeight;
        if (fits > 0 && tooManySize > 0) {
          const auto w0 = static_cast<double>(planner.Weight({begin, begin + fits}));
          const auto w1 = static_cast<double>(planner.Weight({begin, begin + tooMany}));
          target = w0 + static_cast<double>(budget - fitsSize) * (w1 - w0) /
                            static_cast<double>(tooManySize - fitsSize);
        }
        tryCount = std::clamp(planner.CountWithin(begin, target), fits + 1, tooMany - 1);
      }
      const size_t before = tooMany - fits;
      size_t size = 0;
      event::MessageContent content = render({begin, begin + tryCount}, size);
      if (size <= budget) {
        fits = tryCount;
        fitsSize = size;
        fitting = std::move(content);
        const size_t more = planner.CountWithin(
            begin + fits, static_cast<double>(budget) - static_cast<double>(size), extra);
        if (fits + more + 1 < tooMany) {
          tooMany = fits + more + 1;
          tooManySize = 0;
        }
      } else {
        tooMany = tryCount;
        tooManySize = size;
      }
      slowGuesses = !halving && (tooMany - fits) * 2 > before ? slowGuesses + 1 : 0;
    }
    if (fits == 0) {
      const size_t alone =
          tooManySize > 0 ? tooManySize : CanonicalSize(planner.Render({begin, begin + 1}));
      return error::Error(planner.Describe(begin) +
                          " is too large for one message: " + std::to_string(alone) +
                          " bytes, at most " + std::to_string(budget) + " bytes fit");
    }
    parts.push_back(std::move(fitting));
    begin += fits;
  }
  return parts;
}

}  // namespace plan
