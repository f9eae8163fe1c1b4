#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "import/date.h"
#include "import/days.h"

namespace import {

// The records of a spreadsheet's CSV export, after its header line's choice of separator ("," or
// ";", whichever the header holds more of outside quotes). A field that begins with a double
// quote may hold the separator, line breaks and doubled quotes; a quote further inside a field
// is a character of it. CR before LF is dropped.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text);

// Today's and the next day's rows of a CSV export. The day column holds "heute" or "morgen", or
// a date (ParseColumnDate); the next day of dated rows is the earliest later date. Other rows
// are left out; an error when no row is left. `name` is the file's, for errors.
error::Result<TwoDays> FromCsv(std::string_view name, std::string_view bytes, Date today,
                               const Columns& columns);

}  // namespace import
