#pragma once

#include <cstddef>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "plan/entry.h"

namespace plan {

// The largest event content we send, in bytes of canonical JSON: a homeserver refuses events
// over 64 KiB, and keeps about 4 KiB for the fields it adds itself.
inline constexpr size_t kContentBudget = 61440;

// The size of the content as the homeserver counts it: canonical JSON (keys sorted, no white
// space, UTF-8, only the escapes JSON requires).
size_t CanonicalSize(const event::MessageContent& content);

// Splits the plan at entry boundaries, in order (today's entries, then the next day's), into the
// fewest messages that each fit the budget. A plan that fits is one message, exactly what
// composing and rendering it whole gives. Fails, before anything is sent, when one entry alone
// does not fit.
error::Result<std::vector<event::MessageContent>> Split(const Entries& today,
                                                        const Entries& nextDay,
                                                        size_t budget = kContentBudget);

}  // namespace plan
