#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "run/room.h"

namespace run {

// One room of a run and what its day message should show.
struct RoomPlan {
  // What its own lines begin with, "room 5a (!r5a:school.example)"; empty for the whole plan's
  // room, whose lines are those of a run with one room.
  std::string label;
  Room* room = nullptr;
  // Why the room cannot be delivered to at all (its alias, its plan): it fails before any request.
  std::optional<error::Error> unplanned;
  std::vector<std::string> lines;            // said before its delivery
  std::vector<event::MessageContent> parts;  // none: no entries for the room on either day
  // What a room without entries shows when it had the day's message: it never shows entries
  // that are gone. Without it, such a room is left as it is.
  std::optional<event::MessageContent> noEntries;
};

// A room's name in the line that ends a run with failed rooms.
std::string RoomName(const RoomPlan& plan, std::string_view wholePlanRoomId);

// Delivers each room's plan in order, each planned just before its turn (planOf(0) is the first
// room's), and a room that fails does not stop the ones after it. Each line is said as it comes;
// the error, when rooms failed, is the line that names each of them with its error:
// "2 of 5 rooms failed: room 5a (!r5a:school.example): ...; room 9 (...): ...".
error::Result<void> DeliverToRooms(size_t count, const std::function<RoomPlan(size_t)>& planOf,
                                   std::string_view date, std::string_view wholePlanRoomId,
                                   const std::function<void(const std::string&)>& say);

}  // namespace run
