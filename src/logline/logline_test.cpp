/*
 * Checks the layout with fixed times passed straight to the formatter, then the real output path
 * by capturing standard error. The second test cannot know the current time, so it checks only the
 * shape of the stamp.
 */
#include "logline/logline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Undoes the offsets of std::tm, which counts years from 1900 and months from 0: January 2026 is
// stored as 126 and 0.
std::tm At(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

TEST(LoglineFormat, StampAndOperands) {
  struct Case {
    std::tm when;
    std::initializer_list<std::string_view> operands;
    std::string want;
  };
  const Case cases[] = {
      {At(2026, 1, 2, 3, 4, 5), {"3"}, "2026/01/02 03:04:05 3\n"},
      {At(999, 12, 31, 23, 59, 59), {"a", "b"}, "0999/12/31 23:59:59 a b\n"},
      {At(2026, 10, 20, 0, 0, 0), {"[]", "[]"}, "2026/10/20 00:00:00 [] []\n"},
      // An empty operand still takes its blank; blanks inside operands stay.
      {At(2026, 10, 20, 0, 0, 0), {"", "x  y"}, "2026/10/20 00:00:00  x  y\n"},
      // A multi-line operand continues the entry without a new stamp.
      {At(2026, 10, 20, 12, 0, 7),
       {"failed to unmarshal config", "yaml: unmarshal errors:\n  line 3: x"},
       "2026/10/20 12:00:07 failed to unmarshal config yaml: unmarshal errors:\n  line 3: x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(logline::Format(c.when, c.operands), c.want);
}

TEST(LoglineLine, WritesOneStampedLineToStderr) {
  testing::internal::CaptureStderr();
  logline::Line({"hello", "world"});
  std::string got = testing::internal::GetCapturedStderr();
  // The pattern has to match the whole capture, so an extra line or a missing line feed fails too.
  EXPECT_THAT(got, testing::MatchesRegex(
                       "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} hello world\n"));
}

}  // namespace
