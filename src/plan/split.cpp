#include "plan/split.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <string>

#include "plan/record.h"
#include "plan/table.h"

namespace plan {
namespace {

// The headings a group has.
enum Sections : std::uint8_t { kTodayOnly, kNextDayOnly, kBoth, kSectionKinds };

// The pieces of a plan's messages in its layout, each rendered once: the starts of the two days'
// sections, the end of a day's section (empty in the list layout), the entries in order, and the
// part lines once they are added.
class Pieces {
 public:
  Pieces(const Entries& today, const Entries& nextDay, const SplitOptions& options)
      : today_(today), nextDay_(nextDay), options_(options) {
    const FieldSet hidden = options.compose.hidden;
    if (IsTable()) {
      for (const bool isNextDay : {false, true}) {
        const TablePiece start = TableStart(isNextDay, hidden);
        pieces_.Add(start.html, start.plain);
      }
      pieces_.Add(kTableEnd, "");
    } else {
      pieces_.Add(kTodayHeading);
      pieces_.Add(kNextDayHeading);
      pieces_.Add("");
    }
    entryBytes_.reserve(Count());
    std::string block;
    TablePiece row;
    for (const Entries* day : {&today, &nextDay}) {
      for (const Entry& entry : *day) {
        size_t index = 0;
        if (IsTable()) {
          row.html.clear();
          row.plain.clear();
          AppendTableRow(row, entry, hidden);
          index = pieces_.Add(row.html, row.plain);
        } else {
          block.clear();
          AppendEntryBlock(block, entry, hidden);
          index = pieces_.Add(block);
        }
        size_t bytes = pieces_.SizeOf(index).bytes;
        if (options.recordEntries) bytes += EntryRecordSize(entry);
        entryBytes_.push_back(bytes);
      }
    }
  }

  size_t Count() const { return today_.size() + nextDay_.size(); }
  // What entry i adds to its part's size.
  size_t EntryBytes(size_t i) const { return entryBytes_[i]; }

  Sections SectionsOf(size_t begin, size_t end) const {
    if (end <= today_.size()) return kTodayOnly;
    return begin >= today_.size() ? kNextDayOnly : kBoth;
  }

  std::span<const Entry> TodayOf(Group g) const {
    const size_t t = today_.size();
    return std::span<const Entry>(today_).subspan(std::min(g.begin, t),
                                                  std::min(g.end, t) - std::min(g.begin, t));
  }
  std::span<const Entry> NextDayOf(Group g) const {
    const size_t t = today_.size();
    return std::span<const Entry>(nextDay_).subspan(std::max(g.begin, t) - t,
                                                    std::max(g.end, t) - std::max(g.begin, t));
  }

  // Adds the line of a part and returns its piece.
  size_t AddLine(size_t part, size_t parts) {
    const std::string line = PartLine(part, parts);
    if (IsTable()) return pieces_.Add("<br>" + line, "\n\n" + line);
    return pieces_.Add("<br>" + line);
  }
  size_t PieceBytes(size_t index) const { return pieces_.SizeOf(index).bytes; }
  static constexpr size_t kNoLine = SIZE_MAX;

  // A group's content, and its size as rendering it measured it, its entries' member included.
  // line is the piece of the part line, or kNoLine.
  event::MessagePieces::Sized Render(Group g, size_t line) const {
    const size_t t = today_.size();
    const size_t todayBegin = std::min(g.begin, t), todayEnd = std::min(g.end, t);
    const size_t nextBegin = std::max(g.begin, t), nextEnd = std::max(g.end, t);
    using Run = event::MessagePieces::Run;
    const bool hasToday = todayBegin < todayEnd, hasNextDay = nextBegin < nextEnd;
    const Run none{};
    event::MessagePieces::Sized out =
        pieces_.RenderSized({hasToday ? Run{0, 1} : none,
                             {kFirstEntry + todayBegin, kFirstEntry + todayEnd},
                             hasToday ? Run{2, 3} : none,
                             hasNextDay ? Run{1, 2} : none,
                             {kFirstEntry + nextBegin, kFirstEntry + nextEnd},
                             hasNextDay ? Run{2, 3} : none,
                             line != kNoLine ? Run{line, line + 1} : none});
    if (options_.recordEntries) out.size += DayEntriesMemberSize(TodayOf(g), NextDayOf(g));
    return out;
  }

  std::string Describe(size_t i) const {
    if (i < today_.size()) return "entry " + std::to_string(i + 1) + " of today";
    return "entry " + std::to_string(i - today_.size() + 1) + " of the next day";
  }

 private:
  bool IsTable() const { return options_.compose.layout == Layout::kTable; }

  static constexpr size_t kFirstEntry = 3;

  const Entries& today_;
  const Entries& nextDay_;
  const SplitOptions& options_;
  event::MessagePieces pieces_;
  std::vector<size_t> entryBytes_;
};

// The rest of a part's size besides what its entries and its line add, for each set of headings,
// without and with a part line. It is the same for every part with the same headings: measured
// once on a message with one entry of empty values in each of its sections.
struct Frames {
  std::array<std::array<size_t, 2>, kSectionKinds> bytes{};

  static Frames Measure(const SplitOptions& options) {
    const Entries one(1);
    Pieces sample(one, one, options);
    const size_t line = sample.AddLine(1, 2);
    Frames frames;
    const Group groups[kSectionKinds] = {{0, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    for (const Group& g : groups) {
      size_t entries = 0;
      for (size_t i = g.begin; i < g.end; ++i) entries += sample.EntryBytes(i);
      auto& kind = frames.bytes[sample.SectionsOf(g.begin, g.end)];
      kind[0] = sample.Render(g, Pieces::kNoLine).size - entries;
      kind[1] = sample.Render(g, line).size - entries - sample.PieceBytes(line);
    }
    return frames;
  }
};

class Planner {
 public:
  Planner(const Pieces& pieces, const Frames& frames) : pieces_(pieces), frames_(frames) {}

  // The group from begin on that takes entries while the next one still fits; end == begin when
  // the first does not.
  Group Take(size_t begin, size_t budget, bool withLine) const {
    Group g{begin, begin, 0};
    size_t sum = 0;
    for (size_t end = begin + 1; end <= pieces_.Count(); ++end) {
      sum += pieces_.EntryBytes(end - 1);
      const size_t size = Frame(begin, end, withLine) + sum;
      if (size > budget) break;
      g = {begin, end, size};
    }
    return g;
  }

  // The groups of the whole plan within budget, or the first entry that fits in none: its size
  // alone shown with what it needs besides (the longest part line).
  error::Result<std::vector<Group>> Plan(size_t budget, bool withLine, size_t reserved,
                                         size_t shownBudget) const {
    std::vector<Group> groups;
    for (size_t begin = 0; begin < pieces_.Count();) {
      const Group g = Take(begin, budget, withLine);
      if (g.end == begin) {
        const size_t alone = Frame(begin, begin + 1, withLine) + pieces_.EntryBytes(begin);
        return error::Error(pieces_.Describe(begin) +
                            " is too large for one message: " + std::to_string(alone + reserved) +
                            " bytes, at most " + std::to_string(shownBudget) + " bytes fit");
      }
      groups.push_back(g);
      begin = g.end;
    }
    return groups;
  }

 private:
  size_t Frame(size_t begin, size_t end, bool withLine) const {
    return frames_.bytes[pieces_.SectionsOf(begin, end)][withLine ? 1 : 0];
  }

  const Pieces& pieces_;
  const Frames& frames_;
};

// The size of the longest part line a plan of count entries can have: no part has fewer than
// one entry.
size_t LongestLineBytes(const Entries& today, const Entries& nextDay, const SplitOptions& options) {
  const size_t count = today.size() + nextDay.size();
  const size_t most = std::stoull(std::string(std::to_string(count).size(), '9'));
  const Entries none;
  Pieces sample(none, none, options);
  return sample.PieceBytes(sample.AddLine(most, most));
}

// The groups, and with part lines (when there is more than one part) the line pieces they end
// with, their sizes counted.
error::Result<std::vector<Group>> PlanWithLines(Pieces& pieces, const Entries& today,
                                                const Entries& nextDay, size_t budget,
                                                const SplitOptions& options,
                                                std::vector<size_t>& lines) {
  const Frames frames = Frames::Measure(options);
  const Planner planner(pieces, frames);
  auto groups = planner.Plan(budget, false, 0, budget);
  if (!groups || !options.partLines || groups->size() < 2) return groups;
  const size_t reserved = LongestLineBytes(today, nextDay, options);
  if (reserved >= budget) return error::Error("a part line does not fit in a message");
  groups = planner.Plan(budget - reserved, true, reserved, budget);
  if (!groups || groups->size() < 2) return groups;
  for (size_t i = 0; i < groups->size(); ++i) {
    lines.push_back(pieces.AddLine(i + 1, groups->size()));
    (*groups)[i].size += pieces.PieceBytes(lines.back());
  }
  return groups;
}

}  // namespace

std::string PartLine(size_t part, size_t parts) {
  return "Teil " + std::to_string(part) + " von " + std::to_string(parts);
}

event::MessageContent ComposePart(std::span<const Entry> today, std::span<const Entry> nextDay,
                                  const ComposeOptions& options, size_t part, size_t parts) {
  if (parts < 2) return ComposeContent(today, nextDay, options);
  const std::string line = PartLine(part, parts);
  if (options.layout == Layout::kList) {
    return event::Render(Compose(today, nextDay, options.hidden) + "<br>" + line);
  }
  event::MessageContent content = ComposeTable(today, nextDay, options.hidden);
  content.formattedBody += "<br>" + line;
  content.body += "\n\n" + line;
  return content;
}

error::Result<std::vector<Group>> PlanGroups(const Entries& today, const Entries& nextDay,
                                             size_t budget, const SplitOptions& options) {
  Pieces pieces(today, nextDay, options);
  std::vector<size_t> lines;
  return PlanWithLines(pieces, today, nextDay, budget, options, lines);
}

error::Result<void> CheckPartSizes(std::span<const size_t> partSizes,
                                   const std::vector<Group>& groups) {
  for (size_t i = 0; i < partSizes.size() && i < groups.size(); ++i) {
    if (partSizes[i] != groups[i].size) {
      return error::Error("part " + std::to_string(i + 1) + " of " +
                          std::to_string(partSizes.size()) + " is " + std::to_string(partSizes[i]) +
                          " bytes, not the " + std::to_string(groups[i].size) +
                          " its entries add up to");
    }
  }
  return {};
}

error::Result<std::vector<Part>> SplitPlan(const Entries& today, const Entries& nextDay,
                                           size_t budget, const SplitOptions& options) {
  Pieces pieces(today, nextDay, options);
  std::vector<size_t> lines;
  auto groups = PlanWithLines(pieces, today, nextDay, budget, options, lines);
  if (!groups) return groups.error();
  std::vector<Part> parts;
  std::vector<size_t> sizes;
  parts.reserve(groups->size());
  sizes.reserve(groups->size());
  for (size_t i = 0; i < groups->size(); ++i) {
    const Group& g = (*groups)[i];
    const size_t line = lines.empty() ? Pieces::kNoLine : lines[i];
    event::MessagePieces::Sized rendered = pieces.Render(g, line);
    sizes.push_back(rendered.size);
    // The pieces put together are the part composed and rendered whole, and the size measured
    // from them is its size (this costs a second rendering: debug builds only).
    assert(rendered.content == ComposePart(pieces.TodayOf(g), pieces.NextDayOf(g), options.compose,
                                           i + 1, lines.empty() ? 1 : lines.size()));
    assert(rendered.size == event::CanonicalSize(rendered.content) +
                                (options.recordEntries
                                     ? DayEntriesMemberSize(pieces.TodayOf(g), pieces.NextDayOf(g))
                                     : 0));
    Part part{std::move(rendered.content), g, {}};
    if (options.recordEntries)
      part.entriesJson = DayEntriesJson(pieces.TodayOf(g), pieces.NextDayOf(g));
    parts.push_back(std::move(part));
  }
  if (auto checked = CheckPartSizes(sizes, *groups); !checked) return checked.error();
  return parts;
}

error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay, size_t budget) {
  auto parts = SplitPlan(today, nextDay, budget, {});
  if (!parts) return parts.error();
  std::vector<event::MessageContent> contents;
  contents.reserve(parts->size());
  for (Part& part : *parts) contents.push_back(std::move(part.content));
  return contents;
}

}  // namespace plan
