/*
 * Decides whether a text has the shape of a whole user ID and whether a configured user means a
 * given one, checking the shape first so that taking out the localpart can rely on a colon.
 */
#include "matrix/user_id.h"

#include "text/ascii.h"

namespace matrix {

bool IsUserId(std::string_view text) {
  if (text.size() < 4 || text.front() != '@') return false;
  // The first colon ends the localpart, so "@bot:h:8448" has the server "h:8448".
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 1 || colon + 1 == text.size()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

bool NamesUser(std::string_view configuredUser, std::string_view userId) {
  if (IsUserId(configuredUser)) return configuredUser == userId;
  if (!IsUserId(userId)) return false;
  // In "@bot:h" the colon is at 4, which gives the 3 characters from 1 on.
  const std::string_view localpart = userId.substr(1, userId.find(':') - 1);
  return text::EqualsIgnoreCase(configuredUser, localpart);
}

}  // namespace matrix
