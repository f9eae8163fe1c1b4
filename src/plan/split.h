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

// Splits the plan at entry boundaries into the groups of PlanGroups, each entry rendered once and
// each part put together from them once. A plan
// that fits is one message, exactly what composing and rendering it whole gives. Fails, before
// anything is sent, when one entry alone does not fit.
error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay,
                                                        size_t budget = kContentBudget);

}  // namespace plan
