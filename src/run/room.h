#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "event/edit.h"
#include "event/render.h"
#include "matrix/client.h"
#include "run/day_message.h"

namespace run {

// What the delivery of the day's message needs of a room, and no more: so that the loop that
// carries out the decided changes runs against a room in memory in the tests.
class Room {
 public:
  virtual ~Room() = default;

  // The day's message of the date as the room holds it; empty when there is none.
  virtual error::Result<DayMessage> ReadDay(std::string_view date) = 0;
  // A new message: the part with its mark.
  virtual error::Result<void> Post(const event::MessageContent& content,
                                   const event::DayMark& mark) = 0;
  // An edit of the original event to show the content, with its mark.
  virtual error::Result<void> Edit(const event::MessageContent& content, const event::DayMark& mark,
                                   std::string_view originalId) = 0;
  virtual error::Result<void> Redact(std::string_view eventId, std::string_view reason) = 0;
  // After a delivery that went through: sends the room's change alert when one is due; true
  // when one went. A room without alerts sends none.
  virtual error::Result<bool> AlertIfDue() { return false; }
};

// A room on the homeserver, through the run's client.
class ClientRoom final : public Room {
 public:
  ClientRoom(matrix::Client& client, std::string roomId)
      : client_(client), roomId_(std::move(roomId)) {}

  // What each event carries besides its message: "m.mentions": {} when noMentions, and in each
  // part of a plan of partEntries.size() parts (an edit's new content too) the part's entries
  // under plan::kEntriesKey. A retired part carries no entries.
  void SetExtras(bool noMentions, std::vector<std::string> partEntries) {
    noMentions_ = noMentions;
    partEntries_ = std::move(partEntries);
  }
  const std::string& RoomId() const { return roomId_; }
  // Whether the last ReadDay found a day's message: the room had it before this run.
  bool HadDayMessage() const { return hadDayMessage_; }

  error::Result<DayMessage> ReadDay(std::string_view date) override;
  error::Result<void> Post(const event::MessageContent& content,
                           const event::DayMark& mark) override;
  error::Result<void> Edit(const event::MessageContent& content, const event::DayMark& mark,
                           std::string_view originalId) override;
  error::Result<void> Redact(std::string_view eventId, std::string_view reason) override;
  error::Result<bool> AlertIfDue() override { return alert_ ? alert_() : false; }
  void SetAlert(std::function<error::Result<bool>()> alert) { alert_ = std::move(alert); }

 private:
  matrix::Client& client_;
  std::string roomId_;
  event::Extras ExtrasOf(const event::DayMark& mark);

  std::function<error::Result<bool>()> alert_;
  bool noMentions_ = false;
  bool hadDayMessage_ = false;
  event::Member entriesMember_;  // what ExtrasOf points to
  std::vector<std::string> partEntries_;
};

}  // namespace run
