#include "check/room_check.h"

#include <span>
#include <string>

#include "plan/classes.h"
#include "text/quote.h"

namespace check {
namespace {

using text::Quote;

// A homeserver's default message limit: a burst of this many sends, then one each kSecondsASend.
constexpr int kBurst = 10;
constexpr int kSecondsASend = 5;

std::string Clock(int minute) {
  const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return two(minute / 60) + ":" + two(minute % 60);
}

// "room 5a (!r5a:school.example)", as the run's lines name a class room.
std::string RoomName(const config::Room& room) {
  const std::string first = room.classes.empty() ? std::string() : room.classes.front();
  return "room " + first + " (" + room.roomId + ")";
}

// Whether every class that pattern matches, other matches too: a name that other matches, or a
// prefix that begins with other's prefix.
bool Covers(const std::string& other, const std::string& pattern) {
  const bool prefix = pattern.ends_with('*');
  if (prefix && !other.ends_with('*')) return false;
  const std::string stem = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
  return plan::MatchesClasses(stem, std::span<const std::string>(&other, 1));
}

// Each pattern that another of the room covers; of two that cover each other, the later.
void CheckCoveredPatterns(const config::Room& room, Checklist& list) {
  const auto& classes = room.classes;
  for (size_t i = 0; i < classes.size(); ++i) {
    for (size_t j = 0; j < classes.size(); ++j) {
      if (i == j || !Covers(classes[j], classes[i])) continue;
      if (j > i && Covers(classes[i], classes[j])) continue;  // the later one is named
      list.Warn(RoomName(room) + ", line " + std::to_string(room.line) + ": the class " +
                    Quote(classes[i]) + " is covered by " + Quote(classes[j]) +
                    " of the same room.",
                "Remove " + Quote(classes[i]) + " from its classes: " + Quote(classes[j]) +
                    " brings its entries already.");
      break;
    }
  }
}

// What the first post of a day costs: one message in each room at least, which past the burst
// waits for the limit, up to rate_limit_wait.
void CheckSends(const config::Bot& bot, Checklist& list) {
  const int rooms = static_cast<int>(bot.rooms.size());
  const int sends = rooms + 1;
  const std::string cost = "rooms: " + std::to_string(rooms) + " class room" +
                           (rooms == 1 ? "" : "s") + "; a day's first post sends at least " +
                           std::to_string(sends) + " messages, one in each room and the whole " +
                           "plan's room";
  if (sends <= kBurst) {
    list.Ok(cost + ", within the burst of " + std::to_string(kBurst) +
            " that a homeserver's default message limit allows");
    return;
  }
  const int wait = (sends - kBurst) * kSecondsASend;
  const std::string bound = "rate_limit_wait (" + std::to_string(bot.rateLimitWaitSeconds) + " s)";
  const std::string user =
      bot.user.starts_with('@') ? bot.user : std::string("<the bot's user ID>");
  list.Warn(
      cost + ", more than the burst of " + std::to_string(kBurst) +
          " that a homeserver's default message limit allows, with one more every " +
          std::to_string(kSecondsASend) + " s after it: the run waits about " +
          std::to_string(wait) + " s for the limit, " +
          (wait > bot.rateLimitWaitSeconds ? "longer than " + bound +
                                                 " allows, and the rooms past it fail until a "
                                                 "later run."
                                           : "within " + bound + "."),
      "Ask the homeserver's admin to exempt the bot from the message limit; on Synapse: "
      "POST /_synapse/admin/v1/users/" +
          user +
          "/override_ratelimit with the body {\"messages_per_second\": 0, "
          "\"burst_count\": 0}.");
}

}  // namespace

void ShowAlertSettings(const config::Bot& bot, Checklist& list) {
  const auto& hours = bot.notifyHours;
  const std::string span =
      hours ? "from " + Clock(hours->startMinute) + " to " + Clock(hours->endMinute) : "";
  if (bot.notifyChanges) {
    list.Ok(
        "notify_changes is on: an edit that changes the entries is followed by a short "
        "alert, " +
        (hours ? "sent only " + span : std::string("at any hour")));
  } else if (hours) {
    list.Warn("notify_hours is set (" + span + "), and notify_changes is off: no alert is sent.",
              "Set notify_changes: true, or remove notify_hours.");
  }
  if (bot.layout == config::Layout::kTable) list.Ok("layout \"table\": one row an entry");
}

void CheckRoomSettings(const config::Bot& bot, Checklist& list) {
  if (bot.rooms.empty()) return;
  for (const config::Room& room : bot.rooms) CheckCoveredPatterns(room, list);
  CheckSends(bot, list);
}

}  // namespace check
