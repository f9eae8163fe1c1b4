/*
 * Decodes room history from JSON in one pass over a cursor and builds the filter text for asking
 * for it. Both decoders run inside json::DecodeBody and share ReadEvent, so an event in a page and
 * an event on its own follow the same rules. In the readers nullopt means that the value was
 * consumed and reading goes on, while an error is handed up at once.
 */
#include "matrix/room_history.h"

#include <optional>

#include "json/cursor.h"
#include "json/writer.h"
#include "matrix/answer_reader.h"

namespace matrix {
namespace {

// Members may come in any order. One that is absent leaves its field as the caller set it, and
// into is the name an error gives to the target when the value is no object.
std::optional<error::Error> ReadEvent(json::Cursor& cursor, TimelineEvent& event,
                                      std::string_view into) {
  return ReadObject(cursor, into,
                    [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
                      if (key == "event_id")
                        return ReadStringField(c, event.eventId, "TimelineEvent.event_id");
                      if (key == "sender")
                        return ReadStringField(c, event.sender, "TimelineEvent.sender");
                      if (key == "type")
                        return ReadStringField(c, event.type, "TimelineEvent.type");
                      if (key == "content") {
                        const json::Kind kind = c.Peek();
                        // The kind is checked first because the text is then taken raw, without
                        // its members being looked at. A null content is an error as well, unlike
                        // a null chunk.
                        if (kind != json::Kind::kObject) {
                          return json::MismatchError(kind, "TimelineEvent.content of type object");
                        }
                        event.contentJson = c.ReadRaw();
                        return std::nullopt;
                      }
                      // The value of an unknown member must still be consumed, or the cursor would
                      // stand on it when the next key is due.
                      c.Skip();
                      return std::nullopt;
                    });
}

std::optional<error::Error> ReadChunk(json::Cursor& cursor, std::vector<TimelineEvent>& events) {
  const json::Kind kind = cursor.Peek();
  // A null chunk counts as an empty one: events stays empty and there is no error.
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray) return json::MismatchError(kind, "HistoryPage.chunk");
  cursor.EnterArray();
  while (cursor.NextElement()) {
    TimelineEvent event;
    // Set before reading, so that an event without content still carries a JSON object.
    event.contentJson = "{}";
    if (auto err = ReadEvent(cursor, event, "HistoryPage.chunk of type object")) return err;
    events.push_back(std::move(event));
  }
  return std::nullopt;
}

}  // namespace

error::Result<HistoryPage> DecodeHistoryPage(std::string_view body) {
  return json::DecodeBody<HistoryPage>(body, [](json::Cursor& cursor, HistoryPage& page) {
    return ReadObject(cursor, "HistoryPage",
                      [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
                        if (key == "chunk") return ReadChunk(c, page.events);
                        if (key == "end") return ReadStringField(c, page.end, "HistoryPage.end");
                        c.Skip();
                        return std::nullopt;
                      });
  });
}

error::Result<TimelineEvent> DecodeTimelineEvent(std::string_view body) {
  return json::DecodeBody<TimelineEvent>(body, [](json::Cursor& cursor, TimelineEvent& event) {
    event.contentJson = "{}";
    return ReadEvent(cursor, event, "TimelineEvent");
  });
}

std::string SenderTypeFilter(std::string_view userId, std::string_view type) {
  // Only the fixed parts are written by hand. Both values go through AppendString, so a quote in a
  // user ID cannot end its string early.
  std::string filter = R"({"types":[)";
  json::AppendString(filter, type);
  filter += R"(],"senders":[)";
  json::AppendString(filter, userId);
  filter += "]}";
  return filter;
}

}  // namespace matrix
