#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// Gathers the day's message from the bot's messages, handed to it newest first. The newest
// event that names a part decides it: an original with its mark, or an edit, whose new content
// carries the mark and whose relation names the original. A part that only an edit named is
// kept once its original is seen, or fetched and handed to Confirm: a redacted original, or one
// that is not that part of today, drops it.
class DayMessageReader {
 public:
  DayMessageReader(std::string date, std::string botUserId);

  // Takes the next older event. False when no older event needs to be read: every part of today
  // that the newest mark counts is named, or an original of an earlier date came (from then on
  // every event is passed over). Originals of a later date, from a clock that went back, are
  // passed over.
  bool Take(const matrix::TimelineEvent& event);
  // The originals that only an edit named so far.
  std::vector<std::string> Unconfirmed() const;
  // An original of Unconfirmed() as the room holds it, or nullptr when the room has it no more.
  void Confirm(const std::string& originalId, const matrix::TimelineEvent* original);
  // The parts whose original is known.
  DayMessage Found() const;

 private:
  struct Claim {
    PostedPart part;
    bool confirmed = false;
  };
  bool Done() const;

  std::string date_;
  std::string botUserId_;
  int parts_ = 0;                       // the count of the newest mark of today, 0 before it
  bool ended_ = false;                  // an original of an earlier date came
  std::map<int, Claim> claims_;         // by part number
  std::map<std::string, int> awaited_;  // original event ID -> the part an edit named
};

// How far back a run looks for the day's message: at most kMaxEventsRead of the bot's own
// messages, in pages of at most kFirstPageLimit, and at most kMaxHistoryRequests requests in
// all (pages, pages asked again with a smaller limit, originals fetched).
inline constexpr int kFirstPageLimit = 25;
inline constexpr int kMaxEventsRead = 2000;
inline constexpr int kMaxHistoryRequests = 100;

// Reads the bot's own recent messages back from the room, newest first, and finds the day's
// message in them; empty when there is none within the bounds.
error::Result<DayMessage> FindDayMessage(matrix::Client& client, std::string_view roomId,
                                         std::string_view date);

}  // namespace run
