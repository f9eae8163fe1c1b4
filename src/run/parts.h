#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.h"
#include "error/error.h"
#include "event/render.h"
#include "plan/entry.h"
#include "plan/record.h"

namespace run {

// A room's plan as its events carry it with the bot's settings.
struct RoomParts {
  std::vector<event::MessageContent> parts;  // in the bot's msgtype and layout
  // Each part's entries (plan::DayEntriesJson) with the room's hidden fields blank, for the
  // content's plan::kEntriesKey member: only with notify_changes, whose alerts read them back.
  // Every member of the room sees an event's content, so a hidden value never goes into it.
  std::vector<std::string> entries;
  // The room's entries as the parts carry them, both days: what an alert compares.
  plan::DayEntries shown;
  // "m.mentions": {} on every event.
  bool noMentions = false;
};

// Whether every event says it mentions nobody ("m.mentions": {}): in edit mode, where an edit
// would otherwise notify a member whose display name is in the plan, as a client's display-name
// rule runs before the rule that keeps edits silent.
bool MentionsNobody(const config::Bot& bot);

// Whether the settings for readers are on: in edit mode, notify_changes or layout: table. Then
// a plan of several parts says in each where it belongs ("Teil 2 von 3"). Without them, the
// parts are as they always were.
bool ForReaders(const config::Bot& bot);

// Splits a room's plan into its parts with the bot's settings (plan::SplitPlan).
error::Result<RoomParts> SplitForRoom(const config::Bot& bot, const plan::Entries& today,
                                      const plan::Entries& nextDay, plan::FieldSet hidden,
                                      size_t budget);

// The entries with the hidden fields' values blank.
plan::Entries Blanked(const plan::Entries& entries, plan::FieldSet hidden);

}  // namespace run
