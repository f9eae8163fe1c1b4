#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "import/date.h"
#include "import/days.h"

namespace import {

// What the command line asks for.
struct Options {
  std::optional<Date> date;  // today; the local date when not given
  Reading reading;
  std::vector<std::string> pages;
  std::optional<std::string> csv;
  std::string planDir;
  int settleSeconds = 0;  // how long the pages must be unchanged before they are read
};

inline constexpr char kUsage[] =
    "usage: ravelmoor-import [--date YYYY-MM-DD] [--column FIELD=HEADING,...]... "
    "[--inline-header FIELD] [--news] [--settle SECONDS] (PAGE... | --csv FILE) -o PLANDIR\n";

// Nothing when the words do not make a command line (the usage is then the answer); an error for
// a value that cannot be taken.
error::Result<std::optional<Options>> ParseOptions(const std::vector<std::string>& args);

}  // namespace import
