#include "run/day_message.h"

#include <ctime>

#include "event/edit.h"

namespace run {

std::string LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

DayMessageReader::DayMessageReader(std::string date, std::string botUserId)
    : date_(std::move(date)), botUserId_(std::move(botUserId)) {}

bool DayMessageReader::Take(const matrix::TimelineEvent& event) {
  // Anyone in the room can write a mark into a message; only the bot's own count, whatever the
  // homeserver made of the filter.
  if (event.sender != botUserId_ || event.type != matrix::kMessageEventType ||
      event.eventId.empty()) {
    return true;
  }
  event::PostedContent posted = event::ReadPostedContent(event.contentJson);
  if (!posted.replaces.empty()) {
    newestEdits_.try_emplace(posted.replaces, std::move(posted.newContent));
    return true;
  }
  if (!posted.mark) return true;
  if (posted.mark->date != date_) return false;
  if (parts_.contains(posted.mark->part)) return true;
  const auto edit = newestEdits_.find(event.eventId);
  parts_[posted.mark->part] = {
      event.eventId, edit != newestEdits_.end() ? edit->second : std::move(posted.content)};
  return true;
}

error::Result<DayMessage> FindDayMessage(matrix::Client& client, std::string_view roomId,
                                         std::string_view date) {
  // With an access token no login answer said who the bot is.
  if (client.UserId().empty()) {
    if (auto whoami = client.Whoami(); !whoami) return std::move(whoami.error());
  }
  DayMessageReader reader{std::string(date), client.UserId()};
  const std::string filter = matrix::SenderTypeFilter(client.UserId(), matrix::kMessageEventType);
  std::string from;
  for (int page = 0; page < kHistoryPages; ++page) {
    auto got = client.RoomHistory(roomId, filter, from, kHistoryPageSize);
    if (!got) return std::move(got.error());
    for (const matrix::TimelineEvent& event : got->events) {
      if (!reader.Take(event)) return reader.Found();
    }
    // No end, or the same one again: the start of the room.
    if (got->end.empty() || got->end == from) break;
    from = std::move(got->end);
  }
  return reader.Found();
}

}  // namespace run
