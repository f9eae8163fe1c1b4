#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "import/columns.h"
#include "import/date.h"
#include "plan/entry.h"

namespace import {

// One of the two days the posting program is given.
struct Day {
  std::optional<Date> date;  // nothing for a spreadsheet's "morgen" rows without dates
  bool held = false;         // the export holds the day; when not, its file is left empty
  plan::Entries entries;
  std::vector<std::string> unused;  // headings that no field takes, each once
  size_t news = 0;                  // lines of the day's news on its pages
  bool newsTaken = false;           // as entries (first in the day), or left out
};

struct TwoDays {
  Day today;
  Day nextDay;
};

// A file's name, its bytes and the local date it was last written.
struct NamedBytes {
  std::string name;
  std::string bytes;
  Date written;
};

// How the columns of the export are read.
struct Reading {
  Columns columns;
  Target groupTarget = Target::kClass;  // what a row of its own above its entries names
  bool news = false;                    // the day's news as entries that hold only a note
};

// Today's and the next school day's entries from the pages of an export, in their order: the
// next school day is the earliest later date the pages hold. Pages without a title are left
// out; an error when none has one, and for the first page that cannot be read.
error::Result<TwoDays> FromPages(const std::vector<NamedBytes>& pages, Date today,
                                 const Reading& reading);

// Adds each heading that `targets` leaves without a field to `unused`, once.
void NoteUnused(const std::vector<std::string>& headings,
                const std::vector<std::optional<Target>>& targets,
                std::vector<std::string>& unused);

}  // namespace import
