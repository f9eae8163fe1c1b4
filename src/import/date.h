#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "posix/local_date.h"

namespace import {

using posix::Date;
using posix::LocalDate;
// "2026-12-21".
inline std::string IsoForm(Date date) { return posix::DashedDate(date); }

// A date written as YYYY-MM-DD, nothing before or after it.
std::optional<Date> ParseIsoDate(std::string_view s);

// The date that a page's title begins with: d.m.yyyy, blanks before it allowed.
std::optional<Date> ParseTitleDate(std::string_view title);

// A date as a spreadsheet's day column writes it: "21.12.2026", "21.12.26", "21.12.",
// "2026-12-21", each optionally after a weekday ("Mo 21.12.", "Montag, 21.12.2026"). A date
// without its year takes the year that puts it nearest to today.
std::optional<Date> ParseColumnDate(std::string_view s, Date today);

// The local date of the machine, now or at a time (seconds since the epoch).
Date LocalToday();

}  // namespace import
