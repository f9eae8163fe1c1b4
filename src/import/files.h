#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "import/days.h"

namespace import {

// The bound on every file read: larger ones are refused, not read in part.
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;

// A whole regular file of at most kMaxFileBytes. It is opened without blocking and refused
// when it is anything else (a FIFO whose writer never writes would hold the import).
error::Result<NamedBytes> ReadBounded(const std::string& path);

// The pages named on the command line, read: a file as it is, a directory as its *.htm and
// *.html files in the order of their names.
error::Result<std::vector<NamedBytes>> ReadPages(const std::vector<std::string>& args);

// The date the newest of the pages was written, when that is before today: an export left from
// an earlier day, whose page of today is only its preview. Nothing when a page is of today (or
// later, a clock that went back), or when there are no pages.
std::optional<Date> ExportBeforeToday(const std::vector<NamedBytes>& pages, Date today);

// Replaces today.json and nextday.json in dir, each by a temporary file beside it and a
// rename, so that a reader sees the old file or the new one, never a part. Both are written,
// and both places known to take a file, before either is renamed; when the second rename fails
// all the same, the first is undone. A file that holds its text already and was written today
// is left as it is.
error::Result<void> WritePlanFiles(const std::string& dir, const std::string& today,
                                   const std::string& nextDay);

}  // namespace import
