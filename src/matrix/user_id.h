#pragma once

#include <string_view>

namespace matrix {

// Whether text is a whole user ID, "@localpart:server", as opposed to a bare user name.
bool IsUserId(std::string_view text);

// Whether the configured user, a user name or a whole user ID, names the user userId: a name
// is compared with its localpart, as a homeserver's login takes it (ASCII case ignored).
bool NamesUser(std::string_view configuredUser, std::string_view userId);

}  // namespace matrix
