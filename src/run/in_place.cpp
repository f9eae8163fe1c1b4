#include "run/in_place.h"

#include <string>

#include "event/edit.h"
#include "logline/logline.h"
#include "run/day_message.h"

namespace run {
namespace {

// An answer that says the homeserver will not do this one request, whatever is tried next: a
// 4xx other than an unknown session (401) and a rate limit (429).
bool Refused(const error::Error& err) {
  return err.kind == error::Error::Kind::kHttpStatus && err.status >= 400 && err.status <= 499 &&
         err.status != 401 && err.status != 429;
}

std::string PartName(size_t number, size_t parts) {
  return "message " + std::to_string(number) + " of " + std::to_string(parts);
}

class InPlace {
 public:
  InPlace(matrix::Client& client, std::string_view roomId, std::string date, size_t parts)
      : client_(client), roomId_(roomId), date_(std::move(date)), parts_(parts) {}

  error::Result<void> Post(const event::MessageContent& content, int number) {
    auto sent = client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                         event::MarkedJson(content, Mark(number)));
    if (!sent) return std::move(sent.error());
    return {};
  }

  // A refused edit posts the part anew, so that the room never goes without the current plan.
  error::Result<void> Edit(const event::MessageContent& content, int number,
                           const std::string& originalId) {
    auto sent = client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                         event::EditJson(content, Mark(number), originalId));
    if (sent) return {};
    if (!Refused(sent.error())) return std::move(sent.error());
    logline::Line({"the edit of " + PartName(number, parts_) +
                   " was refused, it goes as a new message: " + sent.error().text});
    return Post(content, number);
  }

  // A part beyond the plan is redacted; where the room refuses that, it is edited to say it is
  // no longer part of the plan.
  error::Result<void> Withdraw(int number, const std::string& originalId,
                               const event::MessageContent& retired) {
    auto redacted = client_.Redact(roomId_, originalId, "gehört nicht mehr zum Vertretungsplan");
    if (redacted) return {};
    if (!Refused(redacted.error())) return std::move(redacted.error());
    logline::Line({"the redaction of message " + std::to_string(number) +
                   " was refused, it is edited to say it is no longer part of the plan: " +
                   redacted.error().text});
    auto sent =
        client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                 event::EditJson(retired, {date_, number, number}, originalId));
    if (!sent) return std::move(sent.error());
    return {};
  }

 private:
  event::DayMark Mark(int number) const { return {date_, number, static_cast<int>(parts_)}; }

  matrix::Client& client_;
  std::string_view roomId_;
  std::string date_;
  size_t parts_;
};

// The day's message as the room holds it; empty, with a line, when there is none or the history
// cannot be read.
error::Result<DayMessage> DayMessageInRoom(matrix::Client& client, std::string_view roomId,
                                           const std::string& date) {
  auto found = FindDayMessage(client, roomId, date);
  if (!found) {
    if (!Refused(found.error())) return std::move(found.error());
    logline::Line({"the room's history cannot be read, the plan goes as a new message: " +
                   found.error().text});
    return DayMessage{};
  }
  if (found->empty()) {
    logline::Line({"no message of " + date + " in the room, the plan goes as a new message"});
  }
  return found;
}

}  // namespace

std::string PartialDeliveryText(size_t sent, size_t total) {
  return std::to_string(sent) + " of " + std::to_string(total) +
         " messages were sent before the failure";
}

error::Result<void> DeliverInPlace(matrix::Client& client, std::string_view roomId,
                                   const std::vector<event::MessageContent>& parts) {
  const std::string date = LocalDate();
  auto day = DayMessageInRoom(client, roomId, date);
  if (!day) return std::move(day.error());
  InPlace delivery(client, roomId, date, parts.size());
  bool sentAny = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const auto posted = day->find(number);
    if (posted != day->end() && posted->second.latest == parts[i]) continue;
    sentAny = true;
    auto done = posted == day->end() ? delivery.Post(parts[i], number)
                                     : delivery.Edit(parts[i], number, posted->second.eventId);
    if (!done) {
      // The parts before it show the plan; a caller that retries must know of them.
      if (i > 0) logline::Line({PartialDeliveryText(i, parts.size())});
      return done;
    }
  }
  const event::MessageContent retired = {parts.front().msgType, std::string(kRetiredBody), "", ""};
  for (const auto& [number, posted] : *day) {
    if (static_cast<size_t>(number) <= parts.size() || posted.latest == retired) continue;
    sentAny = true;
    if (auto done = delivery.Withdraw(number, posted.eventId, retired); !done) {
      logline::Line({PartialDeliveryText(parts.size(), parts.size())});
      return done;
    }
  }
  if (!sentAny) logline::Line({"the plan in the room is up to date, nothing is sent"});
  return {};
}

}  // namespace run
