#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace text {

// Decodes padded base64 in the standard alphabet; CR and LF are skipped wherever they stand.
// Fails with "illegal base64 data at input byte N", N counted in bytes of encoded from 0.
error::Result<std::string> Base64Decode(std::string_view encoded);

// Encodes bytes as padded base64 in the standard alphabet, without line breaks.
std::string Base64Encode(std::string_view bytes);

}  // namespace text
