/*
 * Reads a room's recent messages back to learn what its readers were last told, and sends a change
 * alert when the entries have moved on. AlertRoom drives it: ReadAlertHistory pages backwards
 * through the bot's messages, AlertHistoryReader sorts them into a baseline, and DecideAlert
 * compares that with the current entries. The reader depends on getting events newest first, since
 * it keeps the first alert and the first state of a part that it meets.
 */
#include "run/alert_history.h"

#include <algorithm>
#include <ctime>

#include "event/edit.h"
#include "run/alert.h"
#include "run/day_message.h"

namespace run {
namespace {

const std::string* EntriesOf(const std::map<std::string, std::string, std::less<>>& own) {
  const auto it = own.find(plan::kEntriesKey);
  return it == own.end() ? nullptr : &it->second;
}

// The parts' entries joined in part order; a part without them (retired, redacted, or posted
// before notify_changes) adds none.
plan::DayEntries Joined(const std::map<int, std::string>& parts, int upTo) {
  plan::DayEntries out;
  for (const auto& [part, json] : parts) {
    // An upTo of 0 means no limit. The keys ascend, so the first part beyond it ends the loop.
    if (upTo > 0 && part > upTo) break;
    auto read = plan::ReadDayEntriesJson(json);
    if (!read) continue;
    out.today.insert(out.today.end(), read->today.begin(), read->today.end());
    out.nextDay.insert(out.nextDay.end(), read->nextDay.begin(), read->nextDay.end());
  }
  return out;
}

}  // namespace

AlertHistoryReader::AlertHistoryReader(std::string date, std::string botUserId)
    : date_(std::move(date)), botUserId_(std::move(botUserId)) {}

bool AlertHistoryReader::Take(const matrix::TimelineEvent& event) {
  if (event.sender != botUserId_ || event.type != matrix::kMessageEventType) return true;
  const event::PostedContent posted = event::ReadPostedContent(event.contentJson);
  if (const auto it = posted.own.find(kAlertMarkKey); it != posted.own.end()) {
    const auto mark = ReadAlertMark(it->second);
    if (mark && mark->date == date_ && !version_) version_ = mark->version;
    // An alert is not a state of the day message, so it goes no further, even when its mark is
    // unreadable or of another day.
    return true;
  }
  const bool edit = !posted.replaces.empty();
  const std::optional<event::DayMark>& mark = edit ? posted.newMark : posted.mark;
  if (!mark) return true;
  // Only an original proves age: an edit of yesterday's message can be sent today, so it is passed
  // over below. The dates are year first and zero-padded, so comparing them as text puts them in
  // order.
  if (!edit && mark->date < date_) return false;  // the day before: nothing of today is older
  if (mark->date != date_) return true;
  const std::string* entries = EntriesOf(edit ? posted.newOwn : posted.own);
  // A part without entries is recorded as empty text. It takes the part's place in the map, so
  // that an older state cannot stand in for it.
  const std::string json = entries != nullptr ? *entries : std::string();
  if (version_) {
    if (partsAtAlert_ == 0) partsAtAlert_ = mark->parts;
    atAlert_.emplace(mark->part, json);  // the newest older than the alert is the first
  }
  if (!edit) originals_.emplace(mark->part, json);
  if (!edit && mark->part == 1) return false;
  // Stops once each part of the plan at the alert is known. With partsAtAlert_ at 2, parts {1, 2}
  // are enough; {2, 3} has the size but lacks part 1, so the read goes on.
  if (version_ && static_cast<int>(atAlert_.size()) >= partsAtAlert_ &&
      std::all_of(atAlert_.begin(), atAlert_.end(),
                  [&](const auto& p) { return p.first <= partsAtAlert_; })) {
    return false;
  }
  return true;
}

AlertHistory AlertHistoryReader::Found() const {
  if (version_) return {version_, Joined(atAlert_, partsAtAlert_)};
  return {std::nullopt, Joined(originals_, 0)};
}

error::Result<AlertHistory> ReadAlertHistory(matrix::Client& client, std::string_view roomId,
                                             std::string_view date) {
  AlertHistoryReader reader{std::string(date), client.UserId()};
  const std::string filter = matrix::SenderTypeFilter(client.UserId(), matrix::kMessageEventType);
  std::string from;
  int limit = kFirstPageLimit;
  int events = 0;
  for (int requests = 0; requests < kMaxHistoryRequests && events < kMaxEventsRead;) {
    ++requests;
    auto page = client.RoomHistory(roomId, filter, from, std::min(limit, kMaxEventsRead - events));
    if (!page) {
      // A page that is too large is asked for again from the same place at half the limit, say 8,
      // 4, 2, 1. At 1 there is nothing smaller to ask for. Each try counts as a request.
      if (page.error().kind != error::Error::Kind::kAnswerTooLarge || limit == 1) {
        return page.error();
      }
      limit /= 2;
      continue;
    }
    events += static_cast<int>(page->events.size());
    bool more = true;
    for (const matrix::TimelineEvent& event : page->events) {
      if (!reader.Take(event)) {
        more = false;
        break;
      }
    }
    // An empty end would ask for the newest page again, and an unchanged one for the same page.
    if (!more || page->end.empty() || page->end == from) break;
    from = std::move(page->end);
  }
  return reader.Found();
}

error::Result<bool> AlertRoom(matrix::Client& client, std::string_view roomId,
                              std::string_view date, const config::Bot& bot, bool dayMessageExisted,
                              const plan::DayEntries& now, plan::FieldSet hidden) {
  AlertState state;
  state.dayMessageExisted = dayMessageExisted;
  state.notifyChanges = bot.notifyChanges;
  state.hours = bot.notifyHours;
  state.minuteOfDay = LocalMinuteOfDay();
  state.now = now;
  state.hidden = hidden;
  // Nothing to read when no alert could be due whatever the history says.
  if (!AlertAllowed(state)) return false;
  auto history = ReadAlertHistory(client, roomId, date);
  // Without the history a repeated alert cannot be ruled out, so a failed read sends nothing.
  if (!history) return history.error();
  state.baseline = std::move(history->baseline);
  state.newestAlertVersion = std::move(history->newestVersion);
  const auto alert = DecideAlert(state);
  if (!alert) return false;
  auto sent = client.SendMessageEvent(roomId, matrix::kMessageEventType, AlertJson(*alert, date));
  if (!sent) return std::move(sent.error());
  return true;
}

int LocalMinuteOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 60 + local.tm_min;
}

}  // namespace run
