#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace matrix {

// One event of a room's timeline as GET /rooms/{roomId}/messages lists it. The content is the
// JSON text as the homeserver sent it ("{}" for a redacted event); the client knows nothing of
// what it means.
struct TimelineEvent {
  std::string eventId;
  std::string sender;
  std::string type;
  std::string contentJson;
};

// One page of history, newest first when read backwards, and where the next page begins
// ("" at the start of the room).
struct HistoryPage {
  std::vector<TimelineEvent> events;
  std::string end;
};

// The "chunk" and "end" of a /messages answer. An element of the chunk that is not an object,
// or a content that is not one, is a decoding error; other members are skipped.
error::Result<HistoryPage> DecodeHistoryPage(std::string_view body);
// One event as GET /rooms/{roomId}/event/{eventId} gives it; the same rules as a chunk's element.
error::Result<TimelineEvent> DecodeTimelineEvent(std::string_view body);

// The filter that keeps a user's events of one type: {"types":[type],"senders":[userId]}.
std::string SenderTypeFilter(std::string_view userId, std::string_view type);

}  // namespace matrix
