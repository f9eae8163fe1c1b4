/*
 * Parses the spellings of dates that exports use and checks each against the calendar. The parsers
 * walk the text with an index that Number and Take move forward, and hand year, month and day to
 * Valid, which refuses days that do not exist. Number may move the index even when it fails, so a
 * parser gives up or starts from a fresh index instead of trying again in place. NearestYear
 * supplies a year for dates written without one.
 */
#include "import/date.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace import {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) {
  // Bytes from 0x80 up count as letters so that a letter of several UTF-8 bytes is passed as a
  // whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12; Valid tests that before it calls this.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<Date> Valid(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return Date{year, month, day};
}

// Reads 1 to max digits at s[i]; i moves past them. -1 when none stands there.
int Number(std::string_view s, size_t& i, size_t min, size_t max) {
  size_t n = 0;
  int value = 0;
  while (i < s.size() && n < max && IsDigit(s[i])) {
    value = value * 10 + (s[i++] - '0');
    ++n;
  }
  // A number must end where its digits end: with max 2, "123" is refused rather than read as 12
  // with a 3 left over.
  return n >= min && !(i < s.size() && IsDigit(s[i])) ? value : -1;
}

bool Take(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) return ++i, true;
  return false;
}

// Days since 0001-01-01, for comparing distances.
long DayNumber(Date d) {
  // Each full year before this one adds 365 days, plus one per leap year: for 2001 that is 2000/4
  // - 2000/100 + 2000/400 = 485 leap days.
  long days = 365L * (d.year - 1) + (d.year - 1) / 4 - (d.year - 1) / 100 + (d.year - 1) / 400;
  for (int m = 1; m < d.month; ++m) days += DaysInMonth(d.year, m);
  return days + d.day;
}

// The year of today, the one before or the one after: whichever puts day.month nearest.
std::optional<Date> NearestYear(int month, int day, Date today) {
  std::optional<Date> best;
  for (int year = today.year - 1; year <= today.year + 1; ++year) {
    const auto d = Valid(year, month, day);
    // Years in which the day does not exist are passed over, so 29.2. finds a date only if one of
    // the three is a leap year. On equal distance the earlier year stays.
    if (d && (!best || std::labs(DayNumber(*d) - DayNumber(today)) <
                           std::labs(DayNumber(*best) - DayNumber(today)))) {
      best = d;
    }
  }
  return best;
}

// d.m. with the year after it (yyyy or yy), absent or given as `noYear`.
std::optional<Date> DayMonthYear(std::string_view s, size_t& i, std::optional<Date> noYear) {
  const int day = Number(s, i, 1, 2);
  if (day < 0 || !Take(s, i, '.')) return std::nullopt;
  const int month = Number(s, i, 1, 2);
  if (month < 0 || !Take(s, i, '.')) return std::nullopt;
  const size_t at = i;
  const int year = Number(s, i, 2, 4);
  if (year >= 0 && i - at == 4) return Valid(year, month, day);
  // Two digits mean this century: "26" is 2026.
  if (year >= 0 && i - at == 2) return Valid(2000 + year, month, day);
  if (year >= 0 || !noYear) return std::nullopt;
  return NearestYear(month, day, *noYear);
}

}  // namespace

std::optional<Date> ParseIsoDate(std::string_view s) {
  size_t i = 0;
  const int year = Number(s, i, 4, 4);
  if (year < 0 || !Take(s, i, '-')) return std::nullopt;
  const int month = Number(s, i, 2, 2);
  if (month < 0 || !Take(s, i, '-')) return std::nullopt;
  const int day = Number(s, i, 2, 2);
  if (day < 0 || i != s.size()) return std::nullopt;
  return Valid(year, month, day);
}

std::optional<Date> ParseTitleDate(std::string_view title) {
  size_t i = title.find_first_not_of(" \t\n\r\f");
  if (i == std::string_view::npos) return std::nullopt;
  const int day = Number(title, i, 1, 2);
  if (day < 0 || !Take(title, i, '.')) return std::nullopt;
  const int month = Number(title, i, 1, 2);
  if (month < 0 || !Take(title, i, '.')) return std::nullopt;
  // Number refuses a fifth digit, but any other text may follow the year.
  const int year = Number(title, i, 4, 4);
  return year < 0 ? std::nullopt : Valid(year, month, day);
}

std::optional<Date> ParseColumnDate(std::string_view s, Date today) {
  size_t i = 0;
  while (i < s.size() && IsLetter(s[i])) ++i;
  if (i > 0) {
    Take(s, i, '.');
    Take(s, i, ',');
    // After a weekday, and its "." or "," if present, a blank must follow. This also ends words
    // such as "heute", which have nothing after them.
    if (!(i < s.size() && s[i] == ' ')) return std::nullopt;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  // The ISO attempt works on a copy of the rest, so i still stands at the first digit when the
  // other form is tried.
  if (auto iso = ParseIsoDate(s.substr(i))) return iso;
  auto date = DayMonthYear(s, i, today);
  return date && i == s.size() ? date : std::nullopt;
}

Date LocalToday() { return LocalDate(std::time(nullptr)); }

}  // namespace import
