#pragma once

#include <string>
#include <string_view>

#include "modules/error/error.h"

namespace matrixbot {

// Decodes padded base64 in the standard alphabet; CR and LF are skipped wherever they stand.
// Fails with "illegal base64 data at input byte N", N counted in bytes of encoded from 0.
error::Result<std::string> Base64Decode(std::string_view encoded);

}  // namespace matrixbot
