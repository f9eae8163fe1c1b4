/*
 * Checks which spellings the three date parsers take and which they refuse, each through a table
 * or a few direct comparisons.
 */
#include "import/date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace import {
namespace {

// Turns a refusal into "none", so that accepted and refused texts can share one table.
std::string Shown(std::optional<Date> d) { return d ? IsoForm(*d) : "none"; }

TEST(DateTest, ColumnForms) {
  // A fixed today keeps the dates without a year independent of the clock. From here 4.1.2027 is
  // 14 days away and 4.1.2026 is 351, while 30.6.2026 is 174 days back and 30.6.2027 is 191 ahead.
  const Date today{2026, 12, 21};
  const struct {
    const char* text;
    const char* date;
  } kCases[] = {
      {"21.12.2026", "2026-12-21"},
      {"1.2.2027", "2027-02-01"},
      {"22.12.26", "2026-12-22"},
      {"21.12.", "2026-12-21"},
      {"4.1.", "2027-01-04"},  // the new year is nearer than last January
      {"30.6.", "2026-06-30"},
      {"2026-12-21", "2026-12-21"},
      {"Mo 21.12.", "2026-12-21"},
      {"Mo. 21.12.", "2026-12-21"},
      {"Montag, 21.12.2026", "2026-12-21"},
      {"Di 2026-12-22", "2026-12-22"},
      {"29.2.2028", "2028-02-29"},
      {"29.2.2027", "none"},
      {"29.2.2000", "2000-02-29"},  // a century divisible by 400 is a leap year
      {"29.2.2100", "none"},        // another century is not
      {"2100-02-29", "none"},
      {"31.4.", "none"},
      {"21.12", "none"},
      {"21.12.2026 8:00", "none"},
      {"Mo21.12.", "none"},
      {"2026-12-21x", "none"},
      {"2026-1-2", "none"},
      {"heute", "none"},
      {"", "none"},
  };
  // The text is added to the message because a failure in a loop would not show which case it was.
  for (const auto& c : kCases) EXPECT_EQ(Shown(ParseColumnDate(c.text, today)), c.date) << c.text;
}

TEST(DateTest, TitleBeginsWithFullDate) {
  // Unlike a day column, a title needs all four digits of the year and may go on after them.
  const struct {
    const char* text;
    const char* date;
  } kCases[] = {
      {"21.12.2026 Montag, Woche A   (Seite 1 / 2)", "2026-12-21"},
      {"  1.3.2027 Montag", "2027-03-01"},
      {"21.12.2026", "2026-12-21"},
      {"21.12.26 Montag", "none"},
      {"21.12. Montag", "none"},
      {"Montag 21.12.2026", "none"},
      {"32.12.2026", "none"},
      {"29.2.2000 Dienstag", "2000-02-29"},
      {"29.2.2100 Montag", "none"},
      {"21.12.20267", "none"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Shown(ParseTitleDate(c.text)), c.date) << c.text;
}

TEST(DateTest, IsoFormOnly) {
  EXPECT_EQ(Shown(ParseIsoDate("2026-12-21")), "2026-12-21");
  // Well formed, but February has no such day.
  EXPECT_EQ(Shown(ParseIsoDate("2026-02-30")), "none");
  EXPECT_EQ(Shown(ParseIsoDate("21.12.2026")), "none");
  EXPECT_EQ(Shown(ParseIsoDate(" 2026-12-21")), "none");
}

}  // namespace
}  // namespace import
