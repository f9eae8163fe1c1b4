#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace event {

// The content of one m.room.message event.
struct MessageContent {
  std::string msgType;        // "msgtype"
  std::string body;           // "body", always written
  std::string format;         // "format", left out when empty
  std::string formattedBody;  // "formatted_body", left out when empty

  friend bool operator==(const MessageContent&, const MessageContent&) = default;
};

// Turns the message HTML into the event content with an HTML and a plain-text body.
MessageContent Render(std::string_view msg);

// The compact JSON object sent as the event's content.
std::string ToJson(const MessageContent& content);

// The size of the content as the homeserver counts it: canonical JSON (keys sorted, no white
// space, UTF-8, only the escapes JSON requires).
std::size_t CanonicalSize(const MessageContent& content);

// A message put together from pieces of its HTML, each rendered once, so that the content of a
// message made of runs of them costs no more than joining their texts. A piece is a run of a
// message in our own markup (own_markup.h), whatever its characters, that closes every <b> it
// opens, begins and ends with markup, and has text other than white space on its outside. Then
// the canonical size of a message's content is the size of the rest of it plus the sizes of its
// pieces.
class MessagePieces {
 public:
  // What a piece adds to CanonicalSize of a content made with it.
  struct Size {
    std::size_t bytes = 0;  // to "formatted_body" and "body"
  };
  // A run of pieces by their indices: [begin, end).
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Adds a piece and returns its index, counting from 0.
  std::size_t Add(std::string_view piece);
  [[nodiscard]] const Size& SizeOf(std::size_t index) const { return pieces_[index].size; }
  // What Render gives for the message made of the pieces of the runs, in order.
  [[nodiscard]] MessageContent Render(std::initializer_list<Run> runs) const;

 private:
  struct Piece {
    std::size_t htmlEnd = 0;   // where its HTML ends in html_; it begins where the last one ends
    std::size_t plainEnd = 0;  // the same in plain_
    Size size;
  };

  std::string html_;
  std::string plain_;  // untrimmed
  std::vector<Piece> pieces_;
};

}  // namespace event
