/*
 * Carries a delivery's reads and changes to one room through the matrix client. Post and Edit
 * build the event's JSON from content and mark, with extras that ExtrasOf chooses by the mark.
 * ReadDay also notes whether the day had a message, which HadDayMessage reports later.
 */
#include "run/room.h"

#include "plan/record.h"

namespace run {
namespace {

// Drops the event ID of a successful send and passes an error on.
error::Result<void> Sent(error::Result<std::string> eventId) {
  if (!eventId) return std::move(eventId.error());
  return {};
}

}  // namespace

// The result points to entriesMember_, which a later call may overwrite, so it must be used up
// before then.
event::Extras ClientRoom::ExtrasOf(const event::DayMark& mark) {
  // With entries for two parts, mark 2/2 takes the second, while a retired part marked 3/3 does
  // not match the count and gets none.
  const bool ofThePlan = static_cast<size_t>(mark.parts) == partEntries_.size() && mark.part >= 1 &&
                         mark.part <= mark.parts;
  if (!ofThePlan) return {noMentions_, {}};
  entriesMember_ = {plan::kEntriesKey, partEntries_[static_cast<size_t>(mark.part - 1)]};
  return {noMentions_, {&entriesMember_, 1}};
}

error::Result<DayMessage> ClientRoom::ReadDay(std::string_view date) {
  auto found = FindDayMessage(client_, roomId_, date);
  // A failed read sets this to false as well, also when the delivery goes on after a refusal.
  hadDayMessage_ = found && !found->empty();
  return found;
}

error::Result<void> ClientRoom::Post(const event::MessageContent& content,
                                     const event::DayMark& mark) {
  return Sent(client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                       event::MarkedJson(content, mark, ExtrasOf(mark))));
}

error::Result<void> ClientRoom::Edit(const event::MessageContent& content,
                                     const event::DayMark& mark, std::string_view originalId) {
  return Sent(client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                       event::EditJson(content, mark, originalId, ExtrasOf(mark))));
}

error::Result<void> ClientRoom::Redact(std::string_view eventId, std::string_view reason) {
  return Sent(client_.Redact(roomId_, eventId, reason));
}

}  // namespace run
