#pragma once

#include <span>
#include <string>
#include <string_view>

#include "plan/entry.h"

namespace plan {

// The headings of the two sections. The next day's begins with its own line break.
inline constexpr std::string_view kTodayHeading = "<b>Vertretung - Heute</b>";
inline constexpr std::string_view kNextDayHeading =
    "<br><b>Vertretung - N\xC3\xA4"
    "chster Tag</b>";

// The message HTML: today's section, then the next day's, each only when it has entries.
std::string Compose(std::span<const Entry> today, std::span<const Entry> nextDay);

// Appends the block Compose writes for one entry: its seven lines, then the end of the entry.
void AppendEntryBlock(std::string& out, const Entry& entry);

}  // namespace plan
