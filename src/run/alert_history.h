#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "error/error.h"
#include "matrix/client.h"
#include "matrix/room_history.h"
#include "plan/entry.h"
#include "plan/record.h"

namespace run {

// What the room's history says about today's alerts: the version of the newest, and what the
// readers were told then (the entries the parts showed at it, or without an alert those of the
// originals).
struct AlertHistory {
  std::optional<std::string> newestVersion;
  plan::DayEntries baseline;
};

// Gathers AlertHistory from the bot's messages, handed to it newest first. Only the bot's own
// events count. For each part, its state at the newest alert is its newest edit or original
// older than that alert; the parts of the plan then are those the first mark older than it
// counts. The read can stop at the original of part 1 of today: the first post of the day is
// older than every alert of the day.
class AlertHistoryReader {
 public:
  AlertHistoryReader(std::string date, std::string botUserId);

  // Takes the next older event; false when no older one is needed.
  bool Take(const matrix::TimelineEvent& event);
  AlertHistory Found() const;

 private:
  std::string date_;
  std::string botUserId_;
  std::optional<std::string> version_;    // of the newest alert of today
  int partsAtAlert_ = 0;                  // the count of the first mark older than the alert
  std::map<int, std::string> atAlert_;    // part -> its entries' JSON at the alert
  std::map<int, std::string> originals_;  // part -> its newest original's entries' JSON
};

// Reads the bot's recent messages back from the room, within the bounds of the day message's
// read, and gives what they say about today's alerts.
error::Result<AlertHistory> ReadAlertHistory(matrix::Client& client, std::string_view roomId,
                                             std::string_view date);

// After a delivery into a room that went through: reads its alert history and sends the alert
// DecideAlert asks for. True when one was sent.
error::Result<bool> AlertRoom(matrix::Client& client, std::string_view roomId,
                              std::string_view date, const config::Bot& bot, bool dayMessageExisted,
                              const plan::DayEntries& now, plan::FieldSet hidden);

// The line of a run that sent a room's alert.
inline constexpr std::string_view kAlertSentText = "the change alert is sent";

// The local minute of the day, 0-1439.
int LocalMinuteOfDay();

}  // namespace run
