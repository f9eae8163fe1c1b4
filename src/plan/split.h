#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "plan/compose.h"
#include "plan/entry.h"

namespace plan {

// The largest event content we send, in bytes of canonical JSON (event::CanonicalSize): a
// homeserver refuses events over 64 KiB, and keeps about 4 KiB for the fields it adds itself.
inline constexpr size_t kContentBudget = 61440;

// The budget of a part that may be edited later. Its edit carries the part whole in
// m.new_content and its plain body again as the fallback, which is never larger than the whole
// content, and besides them the mark, the relation with the original's event ID (at most 255
// bytes), "m.mentions" and the member names, well within kEditRest.
inline constexpr size_t kEditRest = 1024;
inline constexpr size_t kEditablePartBudget = (kContentBudget - kEditRest) / 2;

struct SplitOptions {
  ComposeOptions compose;
  // A plan of more than one part ends each part with the line "Teil 2 von 3".
  bool partLines = false;
  // Each part's size counts the member kEntriesKey with the part's entries (record.h), which
  // goes into its content beside the message.
  bool recordEntries = false;
};

// A run of consecutive entries over both days, [begin, end) in the order today's, next day's, and
// the canonical size of the content that composing and rendering it gives, with its part line
// and its entries' member when the options ask for them.
struct Group {
  size_t begin = 0;
  size_t end = 0;
  size_t size = 0;
};

// One part of a split plan.
struct Part {
  event::MessageContent content;
  Group group;
  // DayEntriesJson of the part's entries when SplitOptions::recordEntries, else empty.
  std::string entriesJson;
};

// "Teil 2 von 3".
std::string PartLine(size_t part, size_t parts);

// The content of one part composed whole: the entries as a plan of their own, and when parts > 1
// the part line "Teil <part> von <parts>" as its last line. What Split gives is held to it.
event::MessageContent ComposePart(std::span<const Entry> today, std::span<const Entry> nextDay,
                                  const ComposeOptions& options, size_t part = 1, size_t parts = 1);

// The fewest groups, in order, that each fit the budget: each takes entries while the next one
// still fits (with part lines, within the budget less the longest line). The sizes come from
// adding what each entry adds, without rendering. Fails when one entry alone does not fit.
error::Result<std::vector<Group>> PlanGroups(const Entries& today, const Entries& nextDay,
                                             size_t budget = kContentBudget,
                                             const SplitOptions& options = {});

// Whether each part's size, as its rendering measured it, is the size its group added up, part
// by part; the error names the first that is not: "part 2 of 3 is 61447 bytes, not the 61440
// its entries add up to". Split holds its parts to it in every build, before any is sent: the
// budget is kept only as long as the sums are the sizes.
error::Result<void> CheckPartSizes(std::span<const size_t> partSizes,
                                   const std::vector<Group>& groups);

// Splits the plan at entry boundaries into the groups of PlanGroups, each entry rendered once and
// each part put together from them once. A plan that fits is one message, exactly what
// ComposeContent gives for it. Fails, before anything is sent, when one entry alone does not fit.
error::Result<std::vector<Part>> SplitPlan(const Entries& today, const Entries& nextDay,
                                           size_t budget, const SplitOptions& options);

// The contents of SplitPlan's parts in the default composition.
error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay,
                                                        size_t budget = kContentBudget);

}  // namespace plan
