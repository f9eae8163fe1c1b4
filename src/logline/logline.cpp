/*
 * Builds a log entry as one string, from the time stamp through the operands to the line feed, and
 * only then hands it to the descriptor. Line relies on Stamped, which reads the clock and leaves
 * the layout to Format.
 */
#include "logline/logline.h"

#include <unistd.h>

#include <cstdio>

#include "posix/fd.h"

namespace logline {
std::string Format(const std::tm& local, std::initializer_list<std::string_view> operands) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // An upper bound that spares reallocation: with "a" and "b" it reserves 21 + 4 = 25 bytes for a
  // line of 24.
  size_t size = std::char_traits<char>::length(stamp) + 1;
  for (auto op : operands) size += op.size() + 1;
  std::string line;
  line.reserve(size);
  line += stamp;
  // A flag rather than a look at the text, so that an empty first operand is still followed by its
  // blank.
  bool first = true;
  for (auto op : operands) {
    if (!first) line += ' ';
    first = false;
    line += op;
  }
  line += '\n';
  return line;
}

std::string Stamped(std::initializer_list<std::string_view> operands) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Format(local, operands);
}

void Line(std::initializer_list<std::string_view> operands) {
  // Standard error that is gone leaves nowhere to report it: the line is lost.
  posix::WriteAll(STDERR_FILENO, Stamped(operands));
}

}  // namespace logline
