#pragma once

#include <cstddef>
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

// The size of the content as the homeserver counts it: canonical JSON (keys sorted, no white
// space, UTF-8, only the escapes JSON requires).
std::size_t CanonicalSize(const MessageContent& content);

// What a piece of message HTML adds to CanonicalSize of the content rendered from a message that
// holds it. The piece is a run of the message in our own markup (own_markup.h), whatever its
// characters, that closes every <b> it opens, begins and ends with markup, and has text other than
// white space on its outside: then the content's size is the size of the rest of the message plus
// the sizes of its pieces.
struct PieceSize {
  std::size_t html = 0;   // bytes of "formatted_body"
  std::size_t plain = 0;  // bytes of "body"
  // Bytes of "body" in a message that holds a stand-in of the shield (shield.h) and so is parsed
  // without it; the same as plain unless the piece holds a character the shield protects.
  std::size_t plainUnshielded = 0;
  bool holdsStandIn = false;  // the piece itself makes its message go without the shield
};
PieceSize MeasurePiece(std::string_view piece);

}  // namespace event
