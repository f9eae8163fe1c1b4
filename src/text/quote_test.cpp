#include "text/quote.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "text/printable_table.h"

namespace text {
namespace {

using namespace std::string_view_literals;

struct QuoteCase {
  std::string_view in;
  std::string_view quoted;
  std::string_view escaped;
};

TEST(QuoteTest, EscapesLikeAQuotedLiteral) {
  const QuoteCase cases[] = {
      {"plain text", R"("plain text")", "plain text"},
      {"a\"b\\c", R"("a\"b\\c")", R"(a"b\c)"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")", R"(\a\b\f\n\r\t\v)"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")", R"(\x01\x1f\x7f)"},
      {"\0"sv, R"("\x00")", R"(\x00)"},
      {"N\xC3\xA4he \xF0\x9F\x98\x80", "\"N\xC3\xA4he \xF0\x9F\x98\x80\"",
       "N\xC3\xA4he \xF0\x9F\x98\x80"},
      {"\xff\xC3", R"("\xff\xc3")", R"(\xff\xc3)"},
      {"\xC0\xAF\xED\xA0\x80", R"("\xc0\xaf\xed\xa0\x80")", R"(\xc0\xaf\xed\xa0\x80)"},
      {"\xC2\xA0\xC2\x85\xE2\x80\xA8\xEF\xBB\xBF", R"("\u00a0\u0085\u2028\ufeff")",
       R"(\u00a0\u0085\u2028\ufeff)"},
      {"\xF3\xA0\x80\x81", R"("\U000e0001")", R"(\U000e0001)"},
      {"", R"("")", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.quoted) << c.quoted;
    EXPECT_EQ(EscapeUnprintable(c.in), c.escaped) << c.quoted;
  }
}

// Unassigned code points are escaped like controls; assigned neighbours of each stay as they are.
TEST(QuoteTest, EscapesWhatThePinnedUnicodeVersionLeavesUnassigned) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xDC\x8E", R"(\u070e)"},                 // U+070E, unassigned (Syriac)
      {"\xCD\xB8", R"(\u0378)"},                 // U+0378, unassigned (Greek)
      {"\xE2\x81\xA5", R"(\u2065)"},             // U+2065, unassigned among invisible operators
      {"\xF3\xA0\x80\x82", R"(\U000e0002)"},     // U+E0002, unassigned (tags)
      {"\xF0\xB2\x8E\xB0", R"(\U000323b0)"},     // U+323B0, just past the last CJK extension
      {"\xDC\x8D", "\xDC\x8D"},                  // U+070D, Syriac punctuation
      {"\xCD\xB7", "\xCD\xB7"},                  // U+0377, a Greek letter
      {"\xE2\x81\xA4", R"(\u2064)"},             // U+2064, an invisible operator (format)
      {"\xF3\xA0\x80\x81", R"(\U000e0001)"},     // U+E0001, the language tag (format)
      {"\xF3\xA0\x84\x80", "\xF3\xA0\x84\x80"},  // U+E0100, a variation selector (mark)
      {"a\xCC\x81", "a\xCC\x81"},                // U+0301, a combining accent
      {"\xF0\xB2\x8E\xAF", "\xF0\xB2\x8E\xAF"},  // U+323AF, the last CJK ideograph of 15.0
      {"\xE2\x80\x83\xE3\x80\x80", R"(\u2003\u3000)"},  // blanks other than U+0020
      {"\xEE\x80\x80\xEF\xBF\xBE", R"(\ue000\ufffe)"},  // private use, a noncharacter
      // Symbols: U+20AC, and U+1FAE8, new in 15.0.
      {"\xE2\x82\xAC \xF0\x9F\xAB\xA8", "\xE2\x82\xAC \xF0\x9F\xAB\xA8"},
  };
  for (const auto& [in, escaped] : cases) EXPECT_EQ(EscapeUnprintable(in), escaped) << escaped;
}

// The lookup is a binary search: the generated ranges must ascend without overlapping.
TEST(QuoteTest, PrintableTableAscends) {
  EXPECT_STREQ(kUnicodeVersion, "15.0.0");
  ASSERT_GT(kPrintableRangeCount, 0U);
  EXPECT_LE(kPrintableRanges[0].first, kPrintableRanges[0].last);
  for (std::size_t i = 1; i < kPrintableRangeCount; ++i) {
    EXPECT_LE(kPrintableRanges[i].first, kPrintableRanges[i].last) << i;
    EXPECT_GT(kPrintableRanges[i].first, kPrintableRanges[i - 1].last + 1) << i;
  }
  EXPECT_LE(kPrintableRanges[kPrintableRangeCount - 1].last, 0x10FFFFU);
}

TEST(QuoteTest, SingleQuotedDoublesEachQuote) {
  const std::pair<std::string_view, std::string_view> cases[] = {{"!r:h", "'!r:h'"},
                                                                 {"it's", "'it''s'"},
                                                                 {"''", "''''''"},
                                                                 {"", "''"},
                                                                 {"a\"b\\", "'a\"b\\'"}};
  for (const auto& [in, quoted] : cases) EXPECT_EQ(SingleQuoted(in), quoted) << in;
}

}  // namespace
}  // namespace text
