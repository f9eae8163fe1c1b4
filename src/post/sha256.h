#pragma once

#include <string>
#include <string_view>

namespace post {

// The SHA-256 digest of data (FIPS 180-4) in lower-case hex, as sha256sum prints it. Our own:
// loading a crypto library for one digest would cost a run more than the rest of its start.
std::string Sha256Hex(std::string_view data);

}  // namespace post
