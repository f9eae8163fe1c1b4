#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace config {

// An access token that can go in an Authorization header: visible ASCII (0x21 to 0x7e) only.
// Only Check makes one, so whoever holds one need not look at its bytes again.
class AccessToken {
 public:
  // The access_token setting as a token, or why it cannot go in a header; the text never shows
  // the token.
  static error::Result<AccessToken> Check(std::string_view setting);

  const std::string& Text() const { return text_; }

 private:
  explicit AccessToken(std::string_view text) : text_(text) {}
  std::string text_;
};

}  // namespace config
