#pragma once

#include <string>
#include <string_view>

namespace event {

// The content of one m.room.message event.
struct MessageContent {
  std::string msgType;        // "msgtype"
  std::string body;           // "body", always written
  std::string format;         // "format", left out when empty
  std::string formattedBody;  // "formatted_body", left out when empty
};

// Turns the message HTML into the event content with an HTML and a plain-text body.
MessageContent Render(std::string_view msg);

// The compact JSON object sent as the event's content.
std::string ToJson(const MessageContent& content);

}  // namespace event
