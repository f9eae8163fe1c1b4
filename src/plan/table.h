#pragma once

#include <span>
#include <string>
#include <string_view>

#include "event/render.h"
#include "plan/entry.h"

namespace plan {

// The table layout: under each day's heading one table, a row an entry, the shown fields as its
// columns in the order of kFields with their labels as column heads. Its plain body is composed
// beside the HTML: a line an entry, the entry's values that are not empty joined by " · ".
// Only table, thead, tbody, tr, th, td, b and br are used, which the common clients keep.

// A run of the message's HTML and the plain text it adds to the body, before the trimming of
// the body's ends.
struct TablePiece {
  std::string html;
  std::string plain;
};

// A day's heading and the start of its table, up to its first row.
TablePiece TableStart(bool nextDay, FieldSet hidden);
inline constexpr std::string_view kTableEnd = "</tbody></table>";

// Appends an entry's row and its line. An entry that holds only a note (the day's news) is one
// cell spanning the columns.
void AppendTableRow(TablePiece& out, const Entry& entry, FieldSet hidden);

// A value as a line of a plain body shows it: every control and line separator as a blank, so
// that it stays on its line, and without White_Space at its ends.
std::string OneLine(std::string_view value);

// The plan's content in the table layout: today's table, then the next day's, each only when it
// has entries.
event::MessageContent ComposeTable(std::span<const Entry> today, std::span<const Entry> nextDay,
                                   FieldSet hidden);

}  // namespace plan
