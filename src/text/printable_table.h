#pragma once

#include <cstddef>
#include <cstdint>

namespace text {

// Code points first through last, both included.
struct CodePointRange {
  std::uint32_t first, last;
};

// The version of the Unicode Character Database the table was generated from.
extern const char kUnicodeVersion[];

// The code points a log line shows as they are (letters, marks, numbers, punctuation, symbols
// and the ASCII blank), ascending; scripts/unicode-table generates it.
extern const CodePointRange kPrintableRanges[];
extern const std::size_t kPrintableRangeCount;

}  // namespace text
