#include "check/edit_check.h"

#include "check/check_answers.h"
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

void CheckRedaction(const RoomPowerLevels& read, const std::string& userId, Checklist& list) {
  if (read.unreadable) {
    list.Warn("room: its power levels cannot be read: " + read.unreadable->text + ".", "");
    return;
  }
  if (read.undecodable) return;  // the check of the message level names it
  if (!read.levels) {
    list.Ok("room: has no power levels, so the bot may redact its own messages");
    return;
  }
  const LevelComparison redact =
      CompareLevel(*read.levels, userId, "m.room.redaction", "redactions");
  if (redact.enough) {
    list.Ok("room: the bot's power level is " + redact.text);
    return;
  }
  list.Warn("room: the bot's power level is " + redact.text + ".",
            "A part that a shorter plan no longer needs is then edited to say so instead of "
            "being removed: give the bot a level of at least " +
                std::to_string(redact.needed) +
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
                     const RoomPowerLevels& levels, Checklist& list) {
  CheckHistory(client, room, userId, list);
  CheckRedaction(levels, userId, list);
}

}  // namespace check
