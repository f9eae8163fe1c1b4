#include "plan/split.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>

#include "plan/compose.h"

namespace plan {
namespace {

// The headings a group has.
enum Sections : std::uint8_t { kTodayOnly, kNextDayOnly, kBoth, kSectionKinds };

class Planner {
 public:
  Planner(const Entries& today, const Entries& nextDay) : today_(today), nextDay_(nextDay) {
    pieces_.Add(kTodayHeading);
    pieces_.Add(kNextDayHeading);
    std::string block;
    for (const Entries* day : {&today, &nextDay}) {
      for (const Entry& entry : *day) {
        block.clear();
        AppendEntryBlock(block, entry);
        pieces_.Add(block);
      }
    }
    // The rest of a message (its JSON members, headings and what the trimming of the body's ends
    // takes) is the same for every message with the same headings: measured once on a message
    // with one entry of empty values in each of its sections.
    const Entries one(1);
    block.clear();
    AppendEntryBlock(block, one[0]);
    event::MessagePieces emptyEntry;
    const size_t empty = emptyEntry.SizeOf(emptyEntry.Add(block)).bytes;
    const auto frame = [&](std::span<const Entry> t, std::span<const Entry> n) {
      return event::CanonicalSize(event::Render(Compose(t, n))) - (t.size() + n.size()) * empty;
    };
    frames_[kTodayOnly] = frame(one, {});
    frames_[kNextDayOnly] = frame({}, one);
    frames_[kBoth] = frame(one, one);
  }

  size_t Count() const { return today_.size() + nextDay_.size(); }

  // The group from begin on that takes entries while the next one still fits; end == begin when
  // the first does not.
  Group Take(size_t begin, size_t budget) const {
    Group g{begin, begin, 0};
    size_t sum = 0;
    for (size_t end = begin + 1; end <= Count(); ++end) {
      sum += EntrySize(end - 1).bytes;
      const size_t size = frames_[SectionsOf(begin, end)] + sum;
      if (size > budget) break;
      g = {begin, end, size};
    }
    return g;
  }

  size_t SizeAlone(size_t i) const { return frames_[SectionsOf(i, i + 1)] + EntrySize(i).bytes; }

  // The content of a group: its entries composed and rendered, put together from their pieces.
  event::MessageContent Render(Group g) const {
    const size_t t = today_.size();
    const size_t todayBegin = std::min(g.begin, t), todayEnd = std::min(g.end, t);
    const size_t nextBegin = std::max(g.begin, t), nextEnd = std::max(g.end, t);
    using Run = event::MessagePieces::Run;
    const Run todayHeading = todayBegin < todayEnd ? Run{0, 1} : Run{};
    const Run nextDayHeading = nextBegin < nextEnd ? Run{1, 2} : Run{};
    return pieces_.Render({todayHeading,
                           {kFirstEntry + todayBegin, kFirstEntry + todayEnd},
                           nextDayHeading,
                           {kFirstEntry + nextBegin, kFirstEntry + nextEnd}});
  }

  std::string Describe(size_t i) const {
    if (i < today_.size()) return "entry " + std::to_string(i + 1) + " of today";
    return "entry " + std::to_string(i - today_.size() + 1) + " of the next day";
  }

 private:
  Sections SectionsOf(size_t begin, size_t end) const {
    if (end <= today_.size()) return kTodayOnly;
    return begin >= today_.size() ? kNextDayOnly : kBoth;
  }

  // Pieces 0 and 1 are the headings, then come the entries in order.
  static constexpr size_t kFirstEntry = 2;
  const event::MessagePieces::Size& EntrySize(size_t i) const {
    return pieces_.SizeOf(kFirstEntry + i);
  }

  const Entries& today_;
  const Entries& nextDay_;
  event::MessagePieces pieces_;
  std::array<size_t, kSectionKinds> frames_{};
};

error::Result<std::vector<Group>> Plan(const Planner& planner, size_t budget) {
  std::vector<Group> groups;
  for (size_t begin = 0; begin < planner.Count();) {
    const Group g = planner.Take(begin, budget);
    if (g.end == begin) {
      return error::Error(planner.Describe(begin) + " is too large for one message: " +
                          std::to_string(planner.SizeAlone(begin)) + " bytes, at most " +
                          std::to_string(budget) + " bytes fit");
    }
    groups.push_back(g);
    begin = g.end;
  }
  return groups;
}

// The group's entries composed and rendered as a message of their own.
[[maybe_unused]] event::MessageContent ComposeAndRender(const Entries& today,
                                                        const Entries& nextDay, Group g) {
  const size_t t = today.size();
  const size_t todayBegin = std::min(g.begin, t), todayEnd = std::min(g.end, t);
  const size_t nextBegin = std::max(g.begin, t) - t, nextEnd = std::max(g.end, t) - t;
  return event::Render(
      Compose(std::span<const Entry>(today).subspan(todayBegin, todayEnd - todayBegin),
              std::span<const Entry>(nextDay).subspan(nextBegin, nextEnd - nextBegin)));
}

}  // namespace

error::Result<std::vector<Group>> PlanGroups(const Entries& today, const Entries& nextDay,
                                             size_t budget) {
  return Plan(Planner(today, nextDay), budget);
}

error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay, size_t budget) {
  const Planner planner(today, nextDay);
  auto groups = Plan(planner, budget);
  if (!groups.has_value()) return groups.error();
  std::vector<event::MessageContent> parts;
  parts.reserve(groups->size());
  for (const Group& g : *groups) {
    parts.push_back(planner.Render(g));
    // The pieces put together are the message composed and rendered whole (this costs a second
    // rendering: debug builds only).
    assert(parts.back() == ComposeAndRender(today, nextDay, g));
  }
  if (auto sizes = CheckPartSizes(parts, *groups); !sizes) return sizes.error();
  return parts;
}

error::Result<void> CheckPartSizes(const std::vector<event::MessageContent>& parts,
                                   const std::vector<Group>& groups) {
  for (size_t i = 0; i < parts.size() && i < groups.size(); ++i) {
    const size_t size = event::CanonicalSize(parts[i]);
    if (size != groups[i].size) {
      return error::Error("part " + std::to_string(i + 1) + " of " + std::to_string(parts.size()) +
                          " is " + std::to_string(size) + " bytes, not the " +
                          std::to_string(groups[i].size) + " its entries add up to");
    }
  }
  return {};
}

}  // namespace plan
