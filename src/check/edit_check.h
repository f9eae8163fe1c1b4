#pragma once

#include <string>

#include "check/checklist.h"
#include "check/power_levels.h"
#include "config/config.h"
#include "matrix/client.h"

namespace check {

// edit_in_place and msgtype as the run will use them.
void ShowDeliverySettings(const config::Bot& bot, Checklist& list);

// What edits in place need of the room: the bot reads its own messages in the room's history,
// where each run finds the day's message, and may redact them, which a plan that shrinks does,
// after the room's power levels as the check read them.
void CheckEditRights(matrix::Client& client, const std::string& room, const std::string& userId,
                     const RoomPowerLevels& levels, Checklist& list);

}  // namespace check
