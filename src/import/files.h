#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "import/days.h"

namespace import {

// The bound on every file read: larger ones are refused, not read in part.
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;

// A whole file of at most kMaxFileBytes.
error::Result<std::string> ReadBounded(const std::string& path);

// The pages named on the command line, read: a file as it is, a directory as its *.htm and
// *.html files in the order of their names.
error::Result<std::vector<NamedBytes>> ReadPages(const std::vector<std::string>& args);

// Replaces today.json and nextday.json in dir, each by a temporary file beside it and a
// rename, so that a reader sees the old file or the new one, never a part. Both are written
// before either is renamed. A file that holds its text already and was written today is left
// as it is.
error::Result<void> WritePlanFiles(const std::string& dir, const std::string& today,
                                   const std::string& nextDay);

}  // namespace import
