#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "event/render.h"
#include "run/delivery.h"
#include "run/room.h"

namespace run {

// The line that says how much of a split plan was in the room when a post failed, in the mode
// that posts each run anew.
std::string PartialDeliveryText(size_t sent, size_t total);

// One change made to the day's message, as the room took it.
struct Done {
  Action::Kind kind = Action::Kind::kPost;  // a refused edit that went as a new message: kPost
  int part = 0;
  int parts = 0;  // the plan's parts

  friend bool operator==(const Done&, const Done&) = default;
};

// What a delivery into one room did: the lines it has to say (a history that cannot be read, a
// refused edit or redaction, how far it came before a failure), the changes the room took, and
// the failure that ended it.
struct Delivered {
  std::vector<std::string> lines;
  std::vector<Done> done;
  std::optional<error::Error> failure;
};

// Makes the room's day message of the date show the plan's parts: reads it, decides the changes
// (DecideDelivery) and makes them in order, until one fails. A refused edit posts the part
// anew, so that the room never goes without the current plan, and a refused redaction edits the
// part to the retired text. Without parts, a room that holds a day message is made to show
// noEntries alone, when given, and a room without one is left as it is. Writes nothing: the
// caller logs the lines.
Delivered DeliverInPlace(Room& room, std::string_view date,
                         std::span<const event::MessageContent> parts,
                         const std::optional<event::MessageContent>& noEntries = std::nullopt);

// The line of a successful delivery that changed the room: what it did to each part, in order,
// "message 1 of 2 edited, message 2 of 2 posted, message 3 withdrawn".
std::string DoneText(std::span<const Done> done);

}  // namespace run
