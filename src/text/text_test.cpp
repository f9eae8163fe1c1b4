/*
 * Checks ASCII folding, trimming and the visible range, then percent decoding and encoding, with
 * short literals at the edges of each rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"

namespace text {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ToLowerAscii("LocalHost.\xC3\x84Z"), "localhost.\xC3\x84z");
  EXPECT_TRUE(EqualsIgnoreCase("Location", "LOCATION"));
  EXPECT_FALSE(EqualsIgnoreCase("Location", "Locations"));
  // The two letters differ in their second byte, 0x84 against 0xA4; neither is in A to Z, so
  // folding leaves them unequal.
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x84", "\xC3\xA4"));
  EXPECT_TRUE(StartsWithIgnoreCase("HTTPS://x", "https:"));
  EXPECT_FALSE(StartsWithIgnoreCase("http", "https"));
}

TEST(Ascii, TrimsOnlyItsOwnSet) {
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  // CR and LF are outside the blank set, so they also shield the blanks next to them.
  EXPECT_EQ(TrimBlanks("\r a \n"), "\r a \n");
  EXPECT_EQ(TrimAsciiSpace("\r\n\v\f a b \t"), "a b");
  EXPECT_EQ(TrimAsciiSpace("   "), "");
}

TEST(Ascii, VisibleAsciiIsExactly0x21To0x7e) {
  const std::pair<std::string_view, bool> cases[] = {
      {"syt_Ym90_AbCdEf_0123", true},
      {"!~", true},  // both ends of the range
      {"", true},
      {"abc ", false},
      {"a\tb", false},
      {"abc\n", false},
      {"a\rb", false},
      {std::string_view("a\0b", 3), false},
      {"\x7f", false},
      {"\x20", false},
      {"caf\xC3\xA9", false},
      {"\xFF", false},
  };
  for (const auto& [s, visible] : cases) {
    // PrintToString shows control bytes as escapes, which keeps a failure message readable.
    EXPECT_EQ(IsVisibleAscii(s), visible) << testing::PrintToString(std::string(s));
  }
}

// In "%%41" the first "%" has no digit after it and stays; the second starts a whole escape, 0x41.
TEST(Percent, DecodesOnlyWholeEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%21abc%3Aserver", "!abc:server"},
      {"%2f%2F", "//"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%G1x", "%G1x"},
      {"%%41", "%A"},
      {"a+b", "a+b"},
      {"%00", std::string(1, '\0')}};
  for (const auto& [in, want] : cases) EXPECT_EQ(PercentDecode(in), want) << in;
  std::string out;
  AppendPercentEncoded(out, 0x23);
  AppendPercentEncoded(out, 0xFE);
  EXPECT_EQ(out, "%23%FE");
}

}  // namespace
}  // namespace text
