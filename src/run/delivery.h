#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "event/render.h"
#include "run/day_message.h"

namespace run {

// What a part of the day's message that the plan no longer needs shows when it cannot be
// redacted.
inline constexpr std::string_view kRetiredBody =
    "Diese Nachricht gehört nicht mehr zum Vertretungsplan.";

// The retired part's content, in the message type of the plan's parts.
event::MessageContent RetiredContent(std::string_view msgType);

// One change to the day's message in a room.
struct Action {
  enum class Kind : std::uint8_t {
    kPost,      // the part is not in the room: a new message
    kEdit,      // the part shows something else: an edit of its original
    kWithdraw,  // a part beyond the plan: redacted, or else edited to the retired text
  };
  Kind kind = Kind::kPost;
  int part = 0;            // counted from 1
  std::string originalId;  // kEdit, kWithdraw: the part's original event

  friend bool operator==(const Action&, const Action&) = default;
};

// The changes that make the room's day message show the plan's parts, in the order they are
// made: the parts beyond the plan first, then the plan's parts in order. A part that shows its
// content already is left alone, and so is a part beyond the plan that shows the retired text.
// None when the room is up to date.
std::vector<Action> DecideDelivery(const DayMessage& day,
                                   std::span<const event::MessageContent> parts);

}  // namespace run
