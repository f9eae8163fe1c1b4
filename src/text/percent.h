#pragma once

#include <string>
#include <string_view>

namespace text {

// Decodes each valid %XX (either case); a "%" not followed by two hexadecimal digits stays.
std::string PercentDecode(std::string_view s);

// Appends "%XX" for byte c, upper-case digits.
void AppendPercentEncoded(std::string& out, unsigned char c);

}  // namespace text
