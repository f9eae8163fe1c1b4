#include "run/run.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "config/access_token.h"
#include "event/render.h"
#include "logline/logline.h"
#include "matrix/client.h"
#include "matrix/user_id.h"
#include "plan/classes.h"
#include "plan/decode.h"
#include "plan/entry.h"
#include "plan/split.h"
#include "run/alert_history.h"
#include "run/day_message.h"
#include "run/fan_out.h"
#include "run/in_place.h"
#include "run/parts.h"
#include "run/room.h"
#include "text/quote.h"

namespace run {
namespace {

bool IsSkipMarker(std::string_view arg) { return arg == "-"; }

// Ends the login's session, so that no device and no live access token stay behind on the
// homeserver after a run. A failure is only logged: after a delivered plan (or none to
// deliver) a failed status would make a retrying caller post it twice, and after a failed run
// the run's own error is the one that matters.
void EndSession(matrix::Client& client) {
  auto out = client.Logout();
  if (!out) logline::Line({out.error().text});
}

// Decodes one day's argument; the skip marker is a day without entries.
error::Result<plan::Entries> DecodeDay(std::string_view arg) {
  if (IsSkipMarker(arg)) return plan::Entries{};
  return plan::Decode(arg);
}

// Each part as a new message.
error::Result<void> PostParts(matrix::Client& client, std::string_view roomId,
                              const std::vector<event::MessageContent>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    auto sent = client.SendMessageEvent(roomId, matrix::kMessageEventType, event::ToJson(parts[i]));
    if (!sent) {
      // The parts already in the room stay there; a caller that retries must know of them.
      if (i > 0) logline::Line({PartialDeliveryText(i, parts.size())});
      return sent.error();
    }
  }
  return {};
}

// The day's message in the whole plan's room, edited in place.
error::Result<void> DeliverToRoom(matrix::Client& client, const config::Bot& bot,
                                  RoomParts& split) {
  ClientRoom room(client, bot.roomId);
  room.SetExtras(split.noMentions, std::move(split.entries));
  const std::string date = LocalDate();
  Delivered delivered = DeliverInPlace(room, date, split.parts);
  for (const std::string& line : delivered.lines) logline::Line({line});
  if (delivered.failure) return std::move(*delivered.failure);
  logline::Line({delivered.done.empty() ? "the plan in the room is up to date, nothing is sent"
                                        : DoneText(delivered.done)});
  auto alerted = AlertRoom(client, bot.roomId, date, bot, room.HadDayMessage(), split.shown, {});
  if (!alerted) return std::move(alerted.error());
  if (*alerted) logline::Line({std::string(kAlertSentText)});
  return {};
}

// A room's change alert, sent after its delivery when one is due; none without notify_changes.
std::function<error::Result<bool>()> RoomAlert(matrix::Client& client, const config::Bot& bot,
                                               const ClientRoom& room, plan::DayEntries shown,
                                               plan::FieldSet hidden) {
  if (!bot.notifyChanges) return {};
  return [&client, &bot, &room, shown = std::move(shown), hidden] {
    return AlertRoom(client, room.RoomId(), LocalDate(), bot, room.HadDayMessage(), shown, hidden);
  };
}

// The line that says a plan goes in several messages.
std::string SplitText(size_t parts) {
  return "the plan is too large for one message, it goes in " + std::to_string(parts) + " messages";
}

// A class room's plan: its entries only, without its hidden fields, in its own room, whose
// alias is resolved here, once in the run.
RoomPlan PlanClassRoom(matrix::Client& client, const config::Bot& bot, const config::Room& room,
                       const plan::Entries& today, const plan::Entries& nextDay,
                       std::deque<ClientRoom>& rooms) {
  RoomPlan out;
  out.label = "room " + room.classes.front() + " (" + room.roomId + ")";
  std::string roomId = room.roomId;
  if (roomId.starts_with('#')) {
    auto resolved = client.ResolveRoomAlias(roomId);
    if (!resolved) {
      out.unplanned = std::move(resolved.error());
      return out;
    }
    roomId = std::move(*resolved);
  }
  ClientRoom& clientRoom = rooms.emplace_back(client, roomId);
  clientRoom.SetExtras(MentionsNobody(bot), {});
  out.room = &clientRoom;
  out.noEntries = plan::NoEntriesTodayMessage(room.classes);
  out.noEntries->msgType = bot.msgType;
  const plan::Entries roomToday = plan::EntriesForClasses(today, room.classes);
  const plan::Entries roomNextDay = plan::EntriesForClasses(nextDay, room.classes);
  if (roomToday.empty() && roomNextDay.empty()) return out;
  // The config has checked the names of the hidden fields.
  const plan::FieldSet hidden = plan::FieldSet::FromKeys(room.hide).value_or(plan::FieldSet{});
  auto parts = SplitForRoom(bot, roomToday, roomNextDay, hidden, plan::kEditablePartBudget);
  if (!parts) {
    out.unplanned = std::move(parts.error());
    return out;
  }
  out.parts = std::move(parts->parts);
  clientRoom.SetExtras(parts->noMentions, std::move(parts->entries));
  clientRoom.SetAlert(RoomAlert(client, bot, clientRoom, std::move(parts->shown), hidden));
  if (out.parts.size() > 1) out.lines.push_back(SplitText(out.parts.size()));
  return out;
}

// The whole plan into its room as with no class rooms, then each class room in the order of
// the config. The whole plan's room is left out only when neither day has entries, as always.
error::Result<void> DeliverToAllRooms(matrix::Client& client, const config::Bot& bot,
                                      const plan::Entries& today, const plan::Entries& nextDay) {
  const bool whole = !today.empty() || !nextDay.empty();
  std::deque<ClientRoom> rooms;
  auto planOf = [&](size_t i) {
    if (whole && i == 0) {
      RoomPlan out;
      ClientRoom& room = rooms.emplace_back(client, bot.roomId);
      out.room = &room;
      auto parts = SplitForRoom(bot, today, nextDay, {}, plan::kEditablePartBudget);
      if (!parts) {
        out.unplanned = std::move(parts.error());
        return out;
      }
      out.parts = std::move(parts->parts);
      room.SetExtras(parts->noMentions, std::move(parts->entries));
      room.SetAlert(RoomAlert(client, bot, room, std::move(parts->shown), {}));
      if (out.parts.size() > 1) out.lines.push_back(SplitText(out.parts.size()));
      return out;
    }
    return PlanClassRoom(client, bot, bot.rooms[i - (whole ? 1 : 0)], today, nextDay, rooms);
  };
  return DeliverToRooms(bot.rooms.size() + (whole ? 1 : 0), planOf, LocalDate(), bot.roomId,
                        [](const std::string& line) { logline::Line({line}); });
}

// Everything a run does in its session: between its login and its logout, or with its token.
error::Result<void> PostPlan(matrix::Client& client, const config::Bot& bot, std::string_view today,
                             std::string_view nextDay) {
  // The argument is the caller's bytes: escaped like the entries' values, so that it stays on
  // its one line.
  logline::Line({text::EscapeUnprintable(today)});
  auto todayEntries = DecodeDay(today);
  if (!todayEntries) return todayEntries.error();
  const std::string todayLogForm = plan::LogForm(*todayEntries);  // written again below
  if (!IsSkipMarker(today)) logline::Line({todayLogForm});

  auto nextDayEntries = DecodeDay(nextDay);
  if (!nextDayEntries) return nextDayEntries.error();

  logline::Line({plan::LogForm(*nextDayEntries), todayLogForm});
  if (!bot.rooms.empty()) return DeliverToAllRooms(client, bot, *todayEntries, *nextDayEntries);
  if (todayEntries->empty() && nextDayEntries->empty()) return {};

  // A plan that fits one event goes as one message. A larger one is split at entry boundaries
  // into messages that each fit, all of them checked before the first is sent.
  // Parts that are edited later are sized for their edit from the first post on.
  auto split = SplitForRoom(bot, *todayEntries, *nextDayEntries, {},
                            bot.editInPlace ? plan::kEditablePartBudget : plan::kContentBudget);
  if (!split) return split.error();
  if (split->parts.size() > 1) {
    logline::Line({SplitText(split->parts.size())});
  }
  if (bot.editInPlace) return DeliverToRoom(client, bot, *split);
  return PostParts(client, bot.roomId, split->parts);
}

}  // namespace

error::Result<void> Run(const config::Bot& bot, std::string_view today, std::string_view nextDay) {
  auto client = matrix::Client::Create(bot.homeserverUrl);
  if (!client) return client.error();
  client->SetRateLimitBudget(std::chrono::seconds(bot.rateLimitWaitSeconds));

  if (!bot.accessToken.empty()) {
    // A token's session outlives the run: no login, which would make a device, and no logout,
    // which would end the session for every later run. A password that is also set stays
    // unsent.
    auto token = config::AccessToken::Check(bot.accessToken);
    if (!token) return token.error();
    client->UseAccessToken(*token);
    // A whole user ID in the configuration says whose messages the day's message is among,
    // without a whoami.
    if (matrix::IsUserId(bot.user)) client->UseUserId(bot.user);
    return PostPlan(*client, bot, today, nextDay);
  }

  auto login = client->Login({bot.user, bot.password});
  if (!login) return login.error();

  // Every end after a successful login logs out, a failed one too: otherwise each failed run
  // from cron would leave one more device and one more live access token on the account.
  auto posted = PostPlan(*client, bot, today, nextDay);
  EndSession(*client);
  return posted;
}

}  // namespace run
