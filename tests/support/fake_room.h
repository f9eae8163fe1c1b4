#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "matrix/room_history.h"
#include "run/room.h"

namespace run {

// A room in memory for the tests: the events as the homeserver would hold them, read back the
// way the run reads the history, and every request written down.
class FakeRoom final : public Room {
 public:
  static constexpr std::string_view kBot = "@bot:school.example";

  // An event that somebody sent, the bot by default; its event ID ("$1", "$2", ...).
  std::string Add(std::string contentJson, std::string_view sender = kBot);
  // A moderator's redaction: the event stays, without its content.
  void RedactByModerator(std::string_view eventId);
  // A request of this verb ("read", "post", "edit", "redact") fails with the error: the next one
  // after `skip` more that succeed.
  void Fail(std::string_view verb, error::Error err, int skip = 0);

  // The day's message as a client shows it, without a request.
  DayMessage Shown(std::string_view date) const;
  // The requests in order: "read", "post 1/2", "edit $1 1/2", "redact $3".
  const std::vector<std::string>& Requests() const { return requests_; }

  error::Result<DayMessage> ReadDay(std::string_view date) override;
  error::Result<void> Post(const event::MessageContent& content,
                           const event::DayMark& mark) override;
  error::Result<void> Edit(const event::MessageContent& content, const event::DayMark& mark,
                           std::string_view originalId) override;
  error::Result<void> Redact(std::string_view eventId, std::string_view reason) override;

 private:
  // Writes the request down; the error queued for its verb, if any.
  error::Result<void> Request(std::string_view verb, std::string line);

  std::vector<matrix::TimelineEvent> events_;  // oldest first
  std::map<std::string, std::deque<std::optional<error::Error>>, std::less<>> failures_;
  std::vector<std::string> requests_;
};

}  // namespace run
