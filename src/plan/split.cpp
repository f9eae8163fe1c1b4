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

// What an entry adds to the canonical size of a message that holds it (event::MeasurePiece).
struct Cost {
  size_t size = 0;
  size_t sizeUnshielded = 0;  // in a message parsed without the shield
  bool holdsStandIn = false;
};

Cost CostOf(const Entry& entry, std::string& block) {
  block.clear();
  AppendEntryBlock(block, entry);
  const event::PieceSize piece = event::MeasurePiece(block);
  return {piece.html + piece.plain, piece.html + piece.plainUnshielded, piece.holdsStandIn};
}

class Planner {
 public:
  Planner(const Entries& today, const Entries& nextDay) : today_(today), nextDay_(nextDay) {
    std::string block;
    costs_.reserve(Count());
    for (const Entry& entry : today) costs_.push_back(CostOf(entry, block));
    for (const Entry& entry : nextDay) costs_.push_back(CostOf(entry, block));
    // The rest of a message (its JSON members, headings and what the trimming of the body's ends
    // takes) is the same for every message with the same headings: measured once on a message
    // with one entry of empty values in each of its sections.
    const Entries one(1);
    const size_t empty = CostOf(one[0], block).size;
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
    size_t sum = 0, sumUnshielded = 0;
    bool standIn = false;
    for (size_t end = begin + 1; end <= Count(); ++end) {
      const Cost& c = costs_[end - 1];
      const bool s = standIn || c.holdsStandIn;
      const size_t size =
          frames_[SectionsOf(begin, end)] + (s ? sumUnshielded + c.sizeUnshielded : sum + c.size);
      if (size > budget) break;
      sum += c.size;
      sumUnshielded += c.sizeUnshielded;
      standIn = s;
      g = {begin, end, size};
    }
    return g;
  }

  size_t SizeAlone(size_t i) const {
    const Cost& c = costs_[i];
    return frames_[SectionsOf(i, i + 1)] + (c.holdsStandIn ? c.sizeUnshielded : c.size);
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

  const Entries& today_;
  const Entries& nextDay_;
  std::vector<Cost> costs_;
  std::array<size_t, kSectionKinds> frames_{};
};

}  // namespace

error::Result<std::vector<Group>> PlanGroups(const Entries& today, const Entries& nextDay,
                                             size_t budget) {
  const Planner planner(today, nextDay);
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

event::MessageContent RenderGroup(const Entries& today, const Entries& nextDay, Group group) {
  const size_t t = today.size();
  const size_t todayBegin = std::min(group.begin, t), todayEnd = std::min(group.end, t);
  const size_t nextBegin = std::max(group.begin, t) - t, nextEnd = std::max(group.end, t) - t;
  return event::Render(
      Compose(std::span<const Entry>(today).subspan(todayBegin, todayEnd - todayBegin),
              std::span<const Entry>(nextDay).subspan(nextBegin, nextEnd - nextBegin)));
}

error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay, size_t budget) {
  auto groups = PlanGroups(today, nextDay, budget);
  if (!groups.has_value()) return groups.error();
  std::vector<event::MessageContent> parts;
  parts.reserve(groups->size());
  for (const Group& g : *groups) {
    parts.push_back(RenderGroup(today, nextDay, g));
    assert(event::CanonicalSize(parts.back()) == g.size);
  }
  return parts;
}

}  // namespace plan
