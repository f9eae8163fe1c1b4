#include "check/power_levels.h"

#include "check/server_requests.h"

namespace check {

RoomPowerLevels ReadPowerLevels(matrix::Client& client, std::string_view room) {
  RoomPowerLevels read;
  auto content = StateContent(client, room, "m.room.power_levels");
  if (!content) {
    read.unreadable = std::move(content.error());
  } else if (content->has_value()) {
    auto levels = DecodePowerLevels(**content);
    if (levels) {
      read.levels = std::move(*levels);
    } else {
      read.undecodable = std::move(levels.error());
    }
  }
  return read;
}

LevelComparison CompareLevel(const PowerLevels& levels, std::string_view userId,
                             std::string_view eventType, std::string_view events) {
  const int64_t mine = levels.UserLevel(userId);
  const int64_t needed = levels.EventLevel(eventType);
  return {
      mine >= needed, needed,
      std::to_string(mine) + ", and " + std::string(events) + " need " + std::to_string(needed)};
}

}  // namespace check
