/*
 * Runs a table of settings through AccessToken::Check and compares the token's text, or the whole
 * refusal.
 */
#include "config/access_token.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace config {
namespace {

TEST(AccessTokenTest, OnlyVisibleAsciiMakesAToken) {
  using namespace std::string_literals;
  const std::string kRefused =
      "access_token holds a blank, a line break or another byte outside visible ASCII (0x21 to "
      "0x7e), which cannot go in a header";
  const struct {
    // A std::string, not a C string, so that the row with a NUL keeps the bytes after it; cut at
    // the NUL, it would read "syt_abc" and be accepted.
    std::string setting;
    bool ok;
  } cases[] = {
      {"syt_Ym90_abc123", true}, {"!~\"\\'{}", true},      {"", true},           {"syt abc", false},
      {"syt\tabc", false},       {"syt\nabc", false},      {"syt_abc\r", false}, {"\x7f", false},
      {"syt_\xc3\xa4", false},   {"syt_abc\0def"s, false}, {"\x20", false},
  };
  for (const auto& c : cases) {
    auto token = AccessToken::Check(c.setting);
    ASSERT_EQ(token.has_value(), c.ok) << c.setting;
    if (c.ok) {
      EXPECT_EQ(token->Text(), c.setting);
    } else {
      EXPECT_EQ(token.error().text, kRefused) << c.setting;
    }
  }
}

}  // namespace
}  // namespace config
