#pragma once

#include <optional>
#include <string_view>

#include "error/error.h"

namespace config {

// Why the access_token setting cannot go in an Authorization header, or nothing when it can:
// it must be visible ASCII (0x21 to 0x7e) only. The text never shows the token.
std::optional<error::Error> AccessTokenError(std::string_view token);

}  // namespace config
