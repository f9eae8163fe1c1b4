#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "matrix/client.h"

namespace run {

// What a part of the day's message that the plan no longer needs shows when it cannot be
// redacted.
inline constexpr std::string_view kRetiredBody =
    "Diese Nachricht gehört nicht mehr zum Vertretungsplan.";

// The line that says how much of a split plan was in the room when a request failed.
std::string PartialDeliveryText(size_t sent, size_t total);

// Delivers the plan's parts as the day's message: the first post of a local date is new, and
// every later one edits it in place, part for part. Parts that show the plan already are left
// alone, parts beyond the plan are redacted. Writes the lines that say what was not as usual.
error::Result<void> DeliverInPlace(matrix::Client& client, std::string_view roomId,
                                   const std::vector<event::MessageContent>& parts);

}  // namespace run
