/*
 * Breaks epoch seconds into a local day and prints one zero-padded.
 */
#include "posix/local_date.h"

#include <cstdio>
#include <ctime>

namespace posix {

Date LocalDate(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string DashedDate(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace posix
