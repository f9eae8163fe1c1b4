#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plan/entry.h"

namespace fuzzinput {

// Reads a fuzz input front to back: single bytes for options, then entries as text.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  // The next byte, 0 once the input is used up.
  std::uint8_t Byte();
  // Entries from the text up to the next blank line ("\n\n") or the end: an entry a line, its
  // values split at '|' in the order of plan::kFields, missing ones empty. Other bytes stand for
  // themselves, invalid UTF-8 included. At most maxEntries.
  plan::Entries List(std::size_t maxEntries);
  [[nodiscard]] bool Empty() const { return data_.empty(); }

 private:
  std::string_view data_;
};

}  // namespace fuzzinput
