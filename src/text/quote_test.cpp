#include "text/quote.h"

#include <gtest/gtest.h>

#include <string_view>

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
