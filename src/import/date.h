#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace import {

// A calendar day.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;

  friend auto operator<=>(const Date&, const Date&) = default;
};

// "2026-12-21".
std::string IsoForm(Date date);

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
Date LocalDate(std::int64_t seconds);

}  // namespace import
