#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"

namespace text {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ToLowerAscii("LocalHost.\xC3\x84Z"), "localhost.\xC3\x84z");
  EXPECT_TRUE(EqualsIgnoreCase("Location", "LOCATION"));
  EXPECT_FALSE(EqualsIgnoreCase("Location", "Locations"));
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x84", "\xC3\xA4"));
  EXPECT_TRUE(StartsWithIgnoreCase("HTTPS://x", "https:"));
  EXPECT_FALSE(StartsWithIgnoreCase("http", "https"));
}

TEST(Ascii, TrimsOnlyItsOwnSet) {
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  EXPECT_EQ(TrimBlanks("\r a \n"), "\r a \n");
  EXPECT_EQ(TrimAsciiSpace("\r\n\v\f a b \t"), "a b");
  EXPECT_EQ(TrimAsciiSpace("   "), "");
}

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
