#pragma once

#include <string>

#include "check/checklist.h"
#include "config/config.h"
#include "matrix/client.h"

namespace check {

// Each class room at the server, as the whole plan's room is checked: its alias resolved, the
// bot a member (or invited, and with join made one), its power level enough to send (and with
// edit_in_place to read the history and to redact), and a warning when it is encrypted. One
// line a room when all is well; else only what is not, each line naming the room. The bot's
// rooms and invitations are asked once for all rooms, and each room's power levels once.
void CheckClassRooms(matrix::Client& client, const config::Bot& bot, const std::string& userId,
                     bool join, Checklist& list);

}  // namespace check
