/*
 * Consumes a fuzzer's input from the front, so the order of calls decides which bytes become
 * numbers and which become entries.
 */
#include "fuzz_input.h"

namespace fuzzinput {

std::uint8_t Reader::Byte() {
  // Exhausted input reads as 0.
  if (data_.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(data_.front());
  data_.remove_prefix(1);
  return b;
}

plan::Entries Reader::List(std::size_t maxEntries) {
  const size_t end = data_.find("\n\n");
  std::string_view text = data_.substr(0, end);
  // Consumed before parsing, so lines past maxEntries are dropped, not left for the next list.
  data_.remove_prefix(end == std::string_view::npos ? data_.size() : end + 2);
  plan::Entries list;
  while (!text.empty() && list.size() < maxEntries) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    plan::Entry& entry = list.emplace_back();
    for (const plan::Field& field : plan::kFields) {
      const size_t bar = line.find('|');
      // A short line leaves the remaining fields empty: "a|b" fills two.
      entry.*field.member = std::string(line.substr(0, bar));
      line.remove_prefix(bar == std::string_view::npos ? line.size() : bar + 1);
    }
  }
  return list;
}

}  // namespace fuzzinput
