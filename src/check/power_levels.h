#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/check_answers.h"
#include "error/error.h"
#include "matrix/client.h"

namespace check {

// A room's m.room.power_levels, read once for every level the check compares: the request's
// error, the content's decoding error, or the levels; none of them when the room has none.
struct RoomPowerLevels {
  std::optional<error::Error> unreadable;
  std::optional<error::Error> undecodable;
  std::optional<PowerLevels> levels;
};
RoomPowerLevels ReadPowerLevels(matrix::Client& client, std::string_view room);

// The bot's level against the one an event type needs; text says both, for "the bot's power
// level is ...": "10, and redactions need 50", with events naming what is sent.
struct LevelComparison {
  bool enough = false;
  int64_t needed = 0;
  std::string text;
};
LevelComparison CompareLevel(const PowerLevels& levels, std::string_view userId,
                             std::string_view eventType, std::string_view events);

}  // namespace check
