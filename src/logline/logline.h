#pragma once

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace logline {

// "YYYY/MM/DD hh:mm:ss " + operands joined by one blank + "\n". Operands are written as they
// are: a line feed inside one continues the entry on a new line.
std::string Format(const std::tm& local, std::initializer_list<std::string_view> operands);

// Format with the local time now: the line that Line writes, for a caller that keeps it.
std::string Stamped(std::initializer_list<std::string_view> operands);

// Writes one log line, stamped with the local time, to standard error in a single write.
void Line(std::initializer_list<std::string_view> operands);

}  // namespace logline
