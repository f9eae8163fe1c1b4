#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace check {

// Decoders of the answers that only the setup check asks for. Like the run's decoders they
// skip members they do not know and take null as missing; the error text is the decoder's own.

// The "versions" of GET /_matrix/client/versions.
error::Result<std::vector<std::string>> DecodeVersionsAnswer(std::string_view body);
// The "joined_rooms" of GET /joined_rooms.
error::Result<std::vector<std::string>> DecodeJoinedRoomsAnswer(std::string_view body);
// The answer of POST /rooms/{roomId}/join: any object, or null.
error::Result<void> DecodeJoinAnswer(std::string_view body);
// The room IDs under "rooms"."invite" of a /sync answer.
error::Result<std::vector<std::string>> DecodeInvitedRooms(std::string_view body);

// The "type" of each of the "flows" of GET /login.
error::Result<std::vector<std::string>> DecodeLoginFlowsAnswer(std::string_view body);

// The content of a room's m.room.power_levels state event, as far as sending needs it.
struct PowerLevels {
  std::map<std::string, int64_t, std::less<>> users;
  int64_t usersDefault = 0;
  std::map<std::string, int64_t, std::less<>> events;
  int64_t eventsDefault = 0;

  int64_t UserLevel(std::string_view userId) const;
  // The level that sending an event of this type needs.
  int64_t EventLevel(std::string_view eventType) const;
};
// Levels are integers; a string holding an integer counts as well, as older rooms allow it.
error::Result<PowerLevels> DecodePowerLevels(std::string_view content);

// The "algorithm" of a room's m.room.encryption state event.
error::Result<std::string> DecodeEncryptionAlgorithm(std::string_view content);

}  // namespace check
