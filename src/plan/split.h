#pragma once

#include <cstddef>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "plan/entry.h"

namespace plan {

// The largest event content we send, in bytes of canonical JSON (event::CanonicalSize): a
// homeserver refuses events over 64 KiB, and keeps about 4 KiB for the fields it adds itself.
inline constexpr size_t kContentBudget = 61440;

// The budget of a part that may be edited later. Its edit carries the part whole in
// m.new_content and its plain body again as the fallback, which is never larger than the whole
// content, and besides them the mark, the relation with the original's event ID (at most 255
// bytes) and the member names, well within kEditRest.
inline constexpr size_t kEditRest = 1024;
inline constexpr size_t kEditablePartBudget = (kContentBudget - kEditRest) / 2;

// A run of consecutive entries over both days, [begin, end) in the order today's, next day's, and
// the canonical size of the content that composing and rendering it gives.
struct Group {
  size_t begin = 0;
  size_t end = 0;
  size_t size = 0;
};

// The fewest groups, in order, that each fit the budget: each takes entries while the next one
// still fits. The sizes come from adding what each entry adds, without rendering. Fails when one
// entry alone does not fit.
error::Result<std::vector<Group>> PlanGroups(const Entries& today, const Entries& nextDay,
                                             size_t budget = kContentBudget);

// Whether each part's canonical size is the size its group added up, part by part; the error
// names the first that is not: "part 2 of 3 is 61447 bytes, not the 61440 its entries add up
// to". Split holds its parts to it in every build, before any is sent: the budget is kept only
// as long as the sums are the sizes.
error::Result<void> CheckPartSizes(const std::vector<event::MessageContent>& parts,
                                   const std::vector<Group>& groups);

// Splits the plan at entry boundaries into the groups of PlanGroups, each entry rendered once and
// each part put together from them once. A plan
// that fits is one message, exactly what composing and rendering it whole gives. Fails, before
// anything is sent, when one entry alone does not fit.
error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay,
                                                        size_t budget = kContentBudget);

}  // namespace plan
