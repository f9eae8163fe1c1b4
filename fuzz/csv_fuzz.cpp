// The CSV reader on any bytes: the records of CsvRecords, and the two days FromCsv picks, one
// entry at most for each line after the header.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto records = import::CsvRecords(input);
  size_t bytes = 0;
  for (const auto& record : records) {
    for (const auto& field : record) bytes += field.size();
  }
  if (bytes > input.size()) std::abort();  // a field's bytes all come from the input
  auto days = import::FromCsv("x.csv", input, {2026, 12, 21}, import::Columns());
  const auto lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
  if (days && days->today.entries.size() + days->nextDay.entries.size() > lines) {
    std::abort();
  }
  return 0;
}
