#include "run/day_message.h"

#include <algorithm>
#include <ctime>

#include "event/edit.h"

namespace run {
namespace {

// No plan splits into this many parts (its two arguments are each bounded by the kernel's
// 128 KiB); a mark beyond it is passed over, so that what the reader holds stays bounded.
constexpr int kMaxParts = 100;

// An answer that says the homeserver does not have the event, or will not show it: a 4xx other
// than an unknown session (401) and a rate limit (429).
bool NotThere(const error::Error& err) {
  return err.kind == error::Error::Kind::kHttpStatus && err.status >= 400 && err.status <= 499 &&
         err.status != 401 && err.status != 429;
}

// Whether posted is an original, not an edit, marked as that part of date.
bool IsOriginalOf(const event::PostedContent& posted, const std::string& date, int part) {
  return posted.replaces.empty() && posted.mark && posted.mark->date == date &&
         posted.mark->part == part;
}

}  // namespace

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
  if (ended_) return false;
  // Anyone in the room can write a mark into a message; only the bot's own count, whatever the
  // homeserver made of the filter.
  if (event.sender != botUserId_ || event.type != matrix::kMessageEventType ||
      event.eventId.empty()) {
    return !Done();
  }
  const event::PostedContent posted = event::ReadPostedContent(event.contentJson);
  if (const auto awaited = awaited_.find(event.eventId); awaited != awaited_.end()) {
    // The original of a part an edit named. Redacted, or not that part: an older original of
    // the part may still come.
    if (IsOriginalOf(posted, date_, awaited->second)) {
      claims_[awaited->second].confirmed = true;
    } else {
      claims_.erase(awaited->second);
    }
    awaited_.erase(awaited);
    return !Done();
  }
  const bool isEdit = !posted.replaces.empty();
  const std::optional<event::DayMark>& mark = isEdit ? posted.newMark : posted.mark;
  if (!mark || mark->date > date_ || mark->part > kMaxParts) return !Done();
  if (mark->date < date_) {
    // Everything of today is newer than an original of an earlier day. An edit's date says
    // nothing of where its original stands.
    if (isEdit) return !Done();
    ended_ = true;
    return false;
  }
  if (claims_.contains(mark->part)) return !Done();
  if (isEdit) {
    if (!awaited_.try_emplace(posted.replaces, mark->part).second) return !Done();
    claims_[mark->part] = {{posted.replaces, posted.newContent}, false};
  } else {
    claims_[mark->part] = {{event.eventId, posted.content}, true};
  }
  if (parts_ == 0) parts_ = mark->parts;
  return !Done();
}

bool DayMessageReader::Done() const {
  if (parts_ == 0) return false;
  for (int part = 1; part <= parts_; ++part) {
    if (!claims_.contains(part)) return false;
  }
  return true;
}

std::vector<std::string> DayMessageReader::Unconfirmed() const {
  std::vector<std::string> ids;
  for (const auto& [id, part] : awaited_) ids.push_back(id);
  return ids;
}

void DayMessageReader::Confirm(const std::string& originalId,
                               const matrix::TimelineEvent* original) {
  const auto awaited = awaited_.find(originalId);
  if (awaited == awaited_.end()) return;
  const bool kept =
      original != nullptr && original->eventId == originalId && original->sender == botUserId_ &&
      original->type == matrix::kMessageEventType &&
      IsOriginalOf(event::ReadPostedContent(original->contentJson), date_, awaited->second);
  if (kept) {
    claims_[awaited->second].confirmed = true;
  } else {
    claims_.erase(awaited->second);
  }
  awaited_.erase(awaited);
}

DayMessage DayMessageReader::Found() const {
  DayMessage found;
  for (const auto& [number, claim] : claims_) {
    if (claim.confirmed) found[number] = claim.part;
  }
  return found;
}

namespace {

// Reads pages of the history into reader until it has enough, or a bound is reached. A page
// too large for the client's bound on answers is asked again with half the limit; once a single
// event does not fit, the read ends there with what it found. requests counts what was sent.
error::Result<void> ReadHistory(matrix::Client& client, std::string_view roomId,
                                DayMessageReader& reader, int& requests) {
  const std::string filter = matrix::SenderTypeFilter(client.UserId(), matrix::kMessageEventType);
  std::string from;
  int limit = kFirstPageLimit;
  int events = 0;
  while (requests < kMaxHistoryRequests && events < kMaxEventsRead) {
    ++requests;
    auto page = client.RoomHistory(roomId, filter, from, std::min(limit, kMaxEventsRead - events));
    if (!page) {
      if (page.error().kind != error::Error::Kind::kAnswerTooLarge) return page.error();
      if (limit == 1) return {};
      limit /= 2;
      continue;
    }
    events += static_cast<int>(page->events.size());
    // The rest of a page in hand is read all the same: it may hold the originals of parts
    // that the newest edits named, which then need no request of their own.
    bool more = true;
    for (const matrix::TimelineEvent& event : page->events) more = reader.Take(event);
    if (!more) return {};
    // No end, or the same one again: the start of the room.
    if (page->end.empty() || page->end == from) return {};
    from = std::move(page->end);
  }
  return {};
}

}  // namespace

error::Result<DayMessage> FindDayMessage(matrix::Client& client, std::string_view roomId,
                                         std::string_view date) {
  // With an access token no login answer said who the bot is.
  if (client.UserId().empty()) {
    if (auto whoami = client.Whoami(); !whoami) return std::move(whoami.error());
  }
  DayMessageReader reader{std::string(date), client.UserId()};
  int requests = 0;
  if (auto read = ReadHistory(client, roomId, reader, requests); !read) return read.error();
  // Parts that only an edit named: their originals, beyond the pages read, are fetched one by
  // one. Those past the bound on requests go as new messages.
  for (const std::string& id : reader.Unconfirmed()) {
    if (requests++ >= kMaxHistoryRequests) {
      reader.Confirm(id, nullptr);
      continue;
    }
    auto original = client.RoomEvent(roomId, id);
    if (!original && !NotThere(original.error())) return std::move(original.error());
    reader.Confirm(id, original ? &*original : nullptr);
  }
  return reader.Found();
}

}  // namespace run
