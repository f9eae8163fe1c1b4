#pragma once

#include <map>
#include <string>
#include <string_view>

#include "error/error.h"
#include "event/render.h"
#include "matrix/client.h"
#include "matrix/room_history.h"

namespace run {

// Today's local date as the day's message is marked with it: YYYY-MM-DD.
std::string LocalDate();

// A part of the day's message in the room: its original event and what it shows now, the
// content of its newest edit or else its own.
struct PostedPart {
  std::string eventId;
  event::MessageContent latest;
};

// The parts of the day's message by part number, counted from 1.
using DayMessage = std::map<int, PostedPart>;

// Gathers the day's message from the bot's messages, handed to it newest first. Of several
// originals with the same part number, the newest counts. An edit is newer than the event it
// edits, so each original's newest edit has been seen by the time the original comes.
class DayMessageReader {
 public:
  DayMessageReader(std::string date, std::string botUserId);

  // Takes the next older event. False once older events cannot belong to the day's message: an
  // original of another date came, and everything of today is newer than it.
  bool Take(const matrix::TimelineEvent& event);
  const DayMessage& Found() const { return parts_; }

 private:
  std::string date_;
  std::string botUserId_;
  std::map<std::string, event::MessageContent> newestEdits_;  // by the event they edit
  DayMessage parts_;
};

// How much of the room's history a run reads at most: the bot's own messages only.
inline constexpr int kHistoryPageSize = 100;
inline constexpr int kHistoryPages = 5;

// Reads the bot's own recent messages back from the room and finds the day's message in them;
// empty when there is none.
error::Result<DayMessage> FindDayMessage(matrix::Client& client, std::string_view roomId,
                                         std::string_view date);

}  // namespace run
