#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace posix {

// A calendar day.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;

  friend auto operator<=>(const Date&, const Date&) = default;
};

// The machine's local date at a time (seconds since the epoch), in its time zone.
Date LocalDate(std::int64_t seconds);
// "2026-12-21": how the plan files, the fingerprint and the lines write a day.
std::string DashedDate(const Date& date);

}  // namespace posix
