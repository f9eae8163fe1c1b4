#pragma once

#include "check/checklist.h"
#include "config/config.h"

namespace check {

// notify_changes and notify_hours, and a layout other than the default, as the run will use
// them; nothing when none is set.
void ShowAlertSettings(const config::Bot& bot, Checklist& list);

// The class rooms' settings, without asking the server: a class pattern that another one of the
// same room covers, and what a day's first post costs in sends against a homeserver's default
// message limit. Nothing when no rooms are set.
void CheckRoomSettings(const config::Bot& bot, Checklist& list);

}  // namespace check
