#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "event/render.h"
#include "plan/entry.h"

namespace plan {

// The headings of the two sections. The next day's begins with its own line break.
inline constexpr std::string_view kTodayHeading = "<b>Vertretung - Heute</b>";
inline constexpr std::string_view kNextDayHeading =
    "<br><b>Vertretung - N\xC3\xA4"
    "chster Tag</b>";

// How a plan is laid out: seven labelled lines an entry, or a table with a row an entry.
enum class Layout : std::uint8_t { kList, kTable };

struct ComposeOptions {
  FieldSet hidden;  // fields left out: their lines, or their columns
  Layout layout = Layout::kList;
};

// The message HTML of the list layout: today's section, then the next day's, each only when it
// has entries.
std::string Compose(std::span<const Entry> today, std::span<const Entry> nextDay,
                    FieldSet hidden = {});

// The content of the plan in either layout. The list's is event::Render of Compose; the table's
// plain body is composed beside its HTML (table.h).
event::MessageContent ComposeContent(std::span<const Entry> today, std::span<const Entry> nextDay,
                                     const ComposeOptions& options = {});

// Appends the block Compose writes for one entry: its lines, then the end of the entry.
void AppendEntryBlock(std::string& out, const Entry& entry, FieldSet hidden = {});

// Appends value with & < > " ' replaced by their character references, in one pass, so a
// reference the value already holds reaches the reader as text.
void AppendEscaped(std::string& out, std::string_view value);

}  // namespace plan
