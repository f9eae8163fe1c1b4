#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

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

// The content of a message whose plain text is made beside its HTML rather than from it: the
// HTML as is, the plain text as the body, in the msgtype and format Render gives.
MessageContent MakeContent(std::string html, std::string plain);

// A member of an event's content besides the message's own: its key and its value as JSON text.
struct Member {
  std::string_view key;
  std::string_view json;
};

// What an event's content may carry besides the message. Without any, the content is the
// message's alone.
struct Extras {
  // "m.mentions": {}: the event mentions nobody, so that no display name or user ID that the
  // plan happens to hold notifies anyone. An edit carries it at its top and in its new content.
  bool noMentions = false;
  // Members of the message's own content, after its mark: an original's, an edit's new content.
  std::span<const Member> members;
};

// Writes the message's members (msgtype, body, format, formatted_body; empty optional ones left
// out), the first members of every content the bot sends.
json::ObjectWriter& WriteMessage(json::ObjectWriter& object, const MessageContent& content);
// Writes the extras' members and then "m.mentions", the last members of a content.
json::ObjectWriter& WriteExtras(json::ObjectWriter& object, const Extras& extras);

// The compact JSON object sent as the event's content.
std::string ToJson(const MessageContent& content, const Extras& extras = {});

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

  // A message's content and its CanonicalSize, found from the sizes of its pieces.
  struct Sized {
    MessageContent content;
    std::size_t size = 0;
  };

  // Adds a piece and returns its index, counting from 0.
  std::size_t Add(std::string_view piece);
  // Adds a piece of a message whose plain text is made beside its HTML (MakeContent): the HTML
  // as is, and the plain text it adds to the body. The same rules hold for both texts.
  std::size_t Add(std::string_view html, std::string_view plain);
  [[nodiscard]] const Size& SizeOf(std::size_t index) const { return pieces_[index].size; }
  // What Render gives for the message made of the pieces of the runs, in order; for pieces
  // added with their plain text, what MakeContent gives for the joined texts with the body's
  // ends trimmed.
  [[nodiscard]] MessageContent Render(std::initializer_list<Run> runs) const;
  // The same with its canonical size, from the pieces' sizes and what the trimming took, in the
  // same pass: without measuring the texts again.
  [[nodiscard]] Sized RenderSized(std::initializer_list<Run> runs) const;

 private:
  struct Piece {
    std::size_t htmlEnd = 0;   // where its HTML ends in html_; it begins where the last one ends
    std::size_t plainEnd = 0;  // the same in plain_
    // The canonical sizes of the HTML and of the plain text of the pieces up to this one.
    std::size_t htmlBytesEnd = 0;
    std::size_t plainBytesEnd = 0;
    Size size;
  };
  std::size_t Append(std::size_t htmlFrom, std::size_t plainFrom);

  std::string html_;
  std::string plain_;  // untrimmed
  std::vector<Piece> pieces_;
};

}  // namespace event
