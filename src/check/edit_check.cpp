#include "check/edit_check.h"

#include "check/check_answers.h"
#include "check/server_requests.h"
#include "matrix/room_history.h"
#include "text/quote.h"

namespace check {
namespace {

void CheckHistory(matrix::Client& client, const std::string& room, const std::string& userId,
                  Checklist& list) {
  const std::string filter = matrix::SenderTypeFilter(userId, matrix::kMessageEventType);
  auto page = client.RoomHistory(room, filter, "", 1);
  if (page) {
    list.Ok("room: the bot can read its messages in the room's history");
    return;
  }
  list.Fail("room: the bot cannot read the room's history: " + OneLine(page.error().text) + ".",
            "With edit_in_place each run finds the day's message there, and without it every "
            "run posts a new one: let members read the history in the room's settings, or set "
            "edit_in_place: false.");
}

void CheckRedaction(matrix::Client& client, const std::string& room, const std::string& userId,
                    Checklist& list) {
  auto content = StateContent(client, room, "m.room.power_levels");
  if (!content) {
    list.Warn("room: its power levels cannot be read: " + content.error().text + ".", "");
    return;
  }
  if (!content->has_value()) {
    list.Ok("room: has no power levels, so the bot may redact its own messages");
    return;
  }
  auto levels = DecodePowerLevels(**content);
  if (!levels) return;  // the check of the message level names it
  const int64_t mine = levels->UserLevel(userId);
  const int64_t needed = levels->EventLevel("m.room.redaction");
  const std::string both = std::to_string(mine) + ", and redactions need " + std::to_string(needed);
  if (mine >= needed) {
    list.Ok("room: the bot's power level is " + both);
    return;
  }
  list.Warn("room: the bot's power level is " + both + ".",
            "A part that a shorter plan no longer needs is then edited to say so instead of "
            "being removed: give the bot a level of at least " +
                std::to_string(needed) +
                ", or lower the level that redactions need (m.room.redaction), in the room's "
                "settings.");
}

}  // namespace

void ShowDeliverySettings(const config::Bot& bot, Checklist& list) {
  list.Ok(bot.editInPlace ? "edit_in_place is on: a day's first post is a new message, and "
                            "later posts of the day edit it"
                          : "edit_in_place is off: every post is a new message");
  list.Ok("msgtype " + text::Quote(bot.msgType));
}

void CheckEditRights(matrix::Client& client, const std::string& room, const std::string& userId,
                     Checklist& list) {
  CheckHistory(client, room, userId, list);
  CheckRedaction(client, room, userId, list);
}

}  // namespace check
