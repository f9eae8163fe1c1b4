/*
 * Checks the configured class rooms one after another at the homeserver and writes the result to
 * the checklist. For a room, the ID is resolved first and membership settled next; power levels,
 * history and encryption are asked about only when both succeed. The steps do not write lines
 * themselves but collect facts and lacks. A room without lacks gets one "ok" line with its facts;
 * otherwise its lacks are listed and its facts dropped. The lists of joined and invited rooms
 * outlive the single room, so later rooms use them again.
 */
#include "check/class_rooms.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "check/check_answers.h"
#include "check/power_levels.h"
#include "check/server_requests.h"
#include "matrix/room_history.h"

namespace check {
namespace {

// What one room lacks: a FAIL or a warning, with its advice.
struct Lack {
  // Decides between a FAIL, which makes the checklist count as failed, and a warning, which does
  // not.
  bool fails = true;
  std::string text;
  std::string advice;
};

// The bot's level against what an event type needs: "0, and messages need 50" when short.
std::optional<std::string> Shortfall(const PowerLevels& levels, const std::string& userId,
                                     std::string_view eventType, std::string_view what) {
  // Nothing is returned when the level is enough, so a caller can test and use the gap in one if.
  LevelComparison level = CompareLevel(levels, userId, eventType, what);
  if (level.enough) return std::nullopt;
  return std::move(level.text);
}

// Holds references to the client, the bot's settings and the user ID, so all three must outlive
// it.
class ClassRooms {
 public:
  ClassRooms(matrix::Client& client, const config::Bot& bot, const std::string& userId, bool join)
      : client_(client), bot_(bot), userId_(userId), join_(join) {}

  void Check(const config::Room& room, Checklist& list) {
    // The room is named by its first class, as in "room 5a (!r5a:x)". The test for an empty list
    // comes first because front() needs an element.
    const std::string name = "room " +
                             (room.classes.empty() ? std::string() : room.classes.front()) + " (" +
                             room.roomId + ")";
    // One object serves all rooms: without this, the facts and lacks of the room before would be
    // reported again for this one.
    facts_.clear();
    lacks_.clear();
    // Member sees the resolved ID, not the alias, since the server's lists are searched for it.
    // When either step fails it has already recorded the lack, and the rest is skipped.
    if (auto id = RoomIdOf(room.roomId); id && Member(*id)) {
      Levels(*id);
      if (bot_.editInPlace) History(*id);
      Encryption(*id);
    }
    if (lacks_.empty()) {
      std::string facts;
      for (const std::string& f : facts_) facts += (facts.empty() ? "" : "; ") + f;
      list.Ok(name + ": " + facts);
      return;
    }
    // A single warning is enough to come here, so a room with one gets no "ok" line. The full stop
    // is added here, which is why the collected texts end without one.
    for (const Lack& lack : lacks_) {
      if (lack.fails) {
        list.Fail(name + ": " + lack.text + ".", lack.advice);
      } else {
        list.Warn(name + ": " + lack.text + ".", lack.advice);
      }
    }
  }

 private:
  void Fail(std::string text, std::string advice = "") {
    lacks_.push_back({true, std::move(text), std::move(advice)});
  }
  void Warn(std::string text, std::string advice = "") {
    lacks_.push_back({false, std::move(text), std::move(advice)});
  }

  // The room ID, with an alias resolved as each run resolves it.
  std::optional<std::string> RoomIdOf(const std::string& configured) {
    // front() needs a configured text of at least one character. What does not begin with "#" is
    // taken as a room ID and costs no request.
    if (configured.front() != '#') return configured;
    auto id = client_.ResolveRoomAlias(configured);
    if (!id) {
      Fail("the alias cannot be resolved: " + id.error().text,
           "Let the alias name the room in the room's settings, or configure the room's ID "
           "(\"!...\") in its place.");
      return std::nullopt;
    }
    facts_.push_back("the alias names " + *id);
    return *id;
  }

  static bool Lists(const std::vector<std::string>& rooms, const std::string& id) {
    return std::find(rooms.begin(), rooms.end(), id) != rooms.end();
  }

  // The bot is a member, or becomes one with join when it is invited.
  bool Member(const std::string& id) {
    // An answer is kept for the rooms that follow; after a failed request joined_ stays unset, so
    // the next room asks again.
    if (!joined_) {
      auto joined = JoinedRooms(client_);
      if (!joined) {
        Fail("the bot's rooms cannot be listed: " + joined.error().text);
        return false;
      }
      joined_ = std::move(*joined);
    }
    if (Lists(*joined_, id)) {
      facts_.push_back("the bot is a member");
      return true;
    }
    // Invitations are requested only once a room turns up that the bot has not joined. As above,
    // only a successful answer is kept.
    if (!invited_) {
      auto invited = InvitedRooms(client_);
      if (!invited) {
        Fail("the bot's invitations cannot be listed: " + invited.error().text);
        return false;
      }
      invited_ = std::move(*invited);
    }
    if (!Lists(*invited_, id)) {
      Fail("the bot is not a member, and not invited",
           "Invite " + userId_ + " into the room, then run ravelmoor-check --join.");
      return false;
    }
    // Without join the check changes nothing at the server, and the lack tells how to accept the
    // invitation.
    if (!join_) {
      Fail("the bot is invited but has not joined",
           "ravelmoor cannot accept invitations: run ravelmoor-check --join once.");
      return false;
    }
    if (auto joined = JoinRoom(client_, id); !joined) {
      Fail("the bot is invited, and joining failed: " + joined.error().text);
      return false;
    }
    // The kept list is brought up to date, so a second entry that leads to the same ID finds the
    // bot a member instead of joining again.
    joined_->push_back(id);
    facts_.push_back("the bot was invited and has joined now");
    return true;
  }

  // The room's power levels, read once: what sending and, with edits, redacting need.
  void Levels(const std::string& id) {
    const RoomPowerLevels read = ReadPowerLevels(client_, id);
    // A failed request, a content that does not decode and a room without power levels are told
    // apart in this order; the first two fail, the third counts as allowed to send.
    if (read.unreadable) return Fail("its power levels cannot be read: " + read.unreadable->text);
    const std::string may = bot_.editInPlace ? "may send and redact" : "may send";
    if (read.undecodable) return Fail("its power levels do not decode: " + read.undecodable->text);
    if (!read.levels) {
      facts_.push_back(may + " (no power levels)");
      return;
    }
    const PowerLevels* levels = &*read.levels;
    // Too low a level for messages ends the check of levels, as the room is then of no use to the
    // bot. With a level of 0 where messages need 50, this is a FAIL, and redactions are not looked
    // at.
    if (auto gap = Shortfall(*levels, userId_, matrix::kMessageEventType, "messages")) {
      return Fail("the bot's power level is " + *gap,
                  "Give the bot a level that messages need, or lower that level, in the room's "
                  "settings.");
    }
    if (bot_.editInPlace) {
      // Too low a level for redactions is a warning only, because the plan can still be posted and
      // edited.
      if (auto gap = Shortfall(*levels, userId_, "m.room.redaction", "redactions")) {
        Warn("the bot's power level is " + *gap,
             "A part that a shorter plan no longer needs is then edited to say so instead of "
             "being removed: give the bot the level that redactions need, or lower it, in the "
             "room's settings.");
        facts_.push_back("may send");
        return;
      }
    }
    facts_.push_back(may);
  }

  void History(const std::string& id) {
    const std::string filter = matrix::SenderTypeFilter(userId_, matrix::kMessageEventType);
    // One message of the bot's own is asked for, since it matters only whether the request
    // succeeds; an empty page passes too.
    auto page = client_.RoomHistory(id, filter, "", 1);
    if (page) {
      facts_.push_back("reads the history");
      return;
    }
    Fail("the bot cannot read the room's history: " + OneLine(page.error().text),
         "With edit_in_place each run finds the day's message there: let members read the "
         "history in the room's settings.");
  }

  void Encryption(const std::string& id) {
    // Two layers are unpacked: the outer one says whether the request succeeded, the inner one
    // whether the room has an encryption state at all.
    auto content = StateContent(client_, id, "m.room.encryption");
    if (!content) return Warn("its encryption state cannot be read: " + content.error().text);
    if (!content->has_value()) {
      facts_.push_back("not encrypted");
      return;
    }
    auto algorithm = DecodeEncryptionAlgorithm(**content);
    // The algorithm is a mere addition: when the content does not decode or names none, the
    // brackets are left out and the warning still stands.
    const std::string named = algorithm && !algorithm->empty() ? " (" + *algorithm + ")" : "";
    Warn("it is encrypted" + named +
             ": ravelmoor posts the plan unencrypted, and readers' clients may flag its messages "
             "for that",
         "Use a room without encryption; a room's encryption cannot be turned off.");
  }

  matrix::Client& client_;
  const config::Bot& bot_;
  const std::string& userId_;
  const bool join_;
  std::optional<std::vector<std::string>> joined_;   // asked once for all rooms
  std::optional<std::vector<std::string>> invited_;  // asked once, when a room is not joined
  std::vector<std::string> facts_;                   // of the room being checked
  std::vector<Lack> lacks_;
};

}  // namespace

void CheckClassRooms(matrix::Client& client, const config::Bot& bot, const std::string& userId,
                     bool join, Checklist& list) {
  // Made outside the loop so that the lists of rooms are shared. A bot without class rooms causes
  // no request and no line.
  ClassRooms rooms(client, bot, userId, join);
  for (const config::Room& room : bot.rooms) rooms.Check(room, list);
}

}  // namespace check
