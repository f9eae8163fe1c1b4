#include "config/access_token.h"

#include "text/ascii.h"

namespace config {

std::optional<error::Error> AccessTokenError(std::string_view token) {
  if (text::IsVisibleAscii(token)) return std::nullopt;
  return error::Error(
      "access_token holds a blank, a line break or another byte outside visible ASCII (0x21 to "
      "0x7e), which cannot go in a header");
}

}  // namespace config
