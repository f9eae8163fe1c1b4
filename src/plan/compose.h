#pragma once

#include <span>
#include <string>

#include "plan/entry.h"

namespace plan {

// The message HTML: today's section, then the next day's, each only when it has entries.
std::string Compose(std::span<const Entry> todayRepresentation,
                    std::span<const Entry> nextDayRepresentation);

// Appends the block Compose writes for one entry: its seven lines, then the end of the entry.
void AppendEntryBlock(std::string& out, const Entry& entry);

}  // namespace plan
