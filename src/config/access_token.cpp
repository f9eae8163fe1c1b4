/*
 * Makes a token of the access_token setting when its bytes pass one test, else returns a fixed
 * refusal text.
 */
#include "config/access_token.h"

#include "text/ascii.h"

namespace config {

error::Result<AccessToken> AccessToken::Check(std::string_view setting) {
  if (text::IsVisibleAscii(setting)) return AccessToken(setting);
  return error::Error(
      "access_token holds a blank, a line break or another byte outside visible ASCII (0x21 to "
      "0x7e), which cannot go in a header");
}

}  // namespace config
