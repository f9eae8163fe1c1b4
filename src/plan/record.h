#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "error/error.h"
#include "plan/entry.h"

namespace plan {

// The entries a day message holds, in a compact form that a later run reads back to tell what
// changed: under kEntriesKey in the content of each part (an edit's m.new_content), the part's
// own entries of each day (Part::entriesJson). The plan a message of several parts showed is
// their lists joined in the order of the parts.
inline constexpr std::string_view kEntriesKey = "org.ravelmoor.entries";

// A list as an array of arrays of its seven values in the order of kFields:
// [["3","7b","","","Mathe","B12",""]].
std::string EntriesJson(std::span<const Entry> list);
// Reads EntriesJson back. An array of another length than seven, or a value that is no string,
// is an error.
error::Result<Entries> ReadEntriesJson(std::string_view json);

// The entries of both days: {"today":[...],"next_day":[...]}.
struct DayEntries {
  Entries today;
  Entries nextDay;

  friend bool operator==(const DayEntries&, const DayEntries&) = default;
};
std::string DayEntriesJson(std::span<const Entry> today, std::span<const Entry> nextDay);
// Reads DayEntriesJson back; a day that is missing has no entries.
error::Result<DayEntries> ReadDayEntriesJson(std::string_view json);

// What the member kEntriesKey with DayEntriesJson adds to a content's canonical JSON, its comma
// included.
std::size_t DayEntriesMemberSize(std::span<const Entry> today, std::span<const Entry> nextDay);

// What one entry adds to it, its comma included.
std::size_t EntryRecordSize(const Entry& entry);

}  // namespace plan
