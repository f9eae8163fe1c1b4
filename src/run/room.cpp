#include "run/room.h"

namespace run {
namespace {

error::Result<void> Sent(error::Result<std::string> eventId) {
  if (!eventId) return std::move(eventId.error());
  return {};
}

}  // namespace

error::Result<DayMessage> ClientRoom::ReadDay(std::string_view date) {
  return FindDayMessage(client_, roomId_, date);
}

error::Result<void> ClientRoom::Post(const event::MessageContent& content,
                                     const event::DayMark& mark) {
  return Sent(client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                       event::MarkedJson(content, mark)));
}

error::Result<void> ClientRoom::Edit(const event::MessageContent& content,
                                     const event::DayMark& mark, std::string_view originalId) {
  return Sent(client_.SendMessageEvent(roomId_, matrix::kMessageEventType,
                                       event::EditJson(content, mark, originalId)));
}

error::Result<void> ClientRoom::Redact(std::string_view eventId, std::string_view reason) {
  return Sent(client_.Redact(roomId_, eventId, reason));
}

}  // namespace run
