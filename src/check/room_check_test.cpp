/*
 * Pins the exact lines that the alert and room settings checks print, without a server. The tests
 * fill a config::Bot in memory, run both checks on one Checklist through Lines, and compare whole
 * strings, so a change of wording, padding or order in the checks fails here. Both checks write to
 * the same list, the alert lines first, so a test aimed at one of them also sees what the other
 * adds.
 */
#include "check/room_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace check {
namespace {

// Cuts the last character off each line the checklist hands over, so that the expected strings
// stand without a line end.
std::vector<std::string> Lines(const config::Bot& bot) {
  std::vector<std::string> lines;
  Checklist list(
      [&](const std::string& line) { lines.push_back(line.substr(0, line.size() - 1)); });
  ShowAlertSettings(bot, list);
  CheckRoomSettings(bot, list);
  return lines;
}

config::Room Room(std::string id, std::vector<std::string> classes, int line = 7) {
  return {std::move(id), std::move(classes), {}, line};
}

// The second room holds "5a" and "9a" to show that rooms are compared only within themselves: in
// the first case "5a" stands in both rooms and nothing is reported, and "9*" in the first room
// leaves the other room's "9a" alone.
TEST(RoomCheckTest, PatternCoveredByAnotherOfTheSameRoom) {
  // A trailing "*" covers what begins with the text before it, so "1*" covers "10a" and "10*", and
  // "5*" covers the bare "5". Leading zeros and case do not count: "09B" falls under "9*". Of two
  // equal patterns the later one is reported, as "07b" after "7b", while a wider pattern covers a
  // narrower one in either order.
  const struct {
    std::vector<std::string> classes;
    std::vector<std::string> covered;  // "pattern by other"
  } cases[] = {
      {{"5a", "5b"}, {}},
      {{"9*", "9a", "09B"}, {"\"9a\" is covered by \"9*\"", "\"09B\" is covered by \"9*\""}},
      {{"9a*", "9*"}, {"\"9a*\" is covered by \"9*\""}},
      {{"9*", "9a*"}, {"\"9a*\" is covered by \"9*\""}},
      {{"9a", "9a*"}, {"\"9a\" is covered by \"9a*\""}},
      {{"Q1", "q1"}, {"\"q1\" is covered by \"Q1\""}},
      {{"10*", "1*"}, {"\"10*\" is covered by \"1*\""}},
      {{"1*", "10a"}, {"\"10a\" is covered by \"1*\""}},
      {{"7b", "07b"}, {"\"07b\" is covered by \"7b\""}},
      {{"5*", "5"}, {"\"5\" is covered by \"5*\""}},
  };
  for (const auto& c : cases) {
    config::Bot bot;
    bot.rooms = {Room("!r:x", c.classes), Room("!other:x", {"5a", "9a"})};
    std::vector<std::string> want;
    for (const std::string& covered : c.covered) {
      // Splits a case such as "9a" is covered by "9*" into its two patterns, the text before " is"
      // and the text after the last space. Both keep their quotes, as the advice prints them.
      const std::string pattern = covered.substr(0, covered.find(" is"));
      const std::string other = covered.substr(covered.rfind(' ') + 1);
      want.push_back("warning room " + c.classes.front() + " (!r:x), line 7: the class " + covered +
                     " of the same room. Remove " + pattern + " from its classes: " + other +
                     " brings its entries already.");
    }
    std::vector<std::string> got = Lines(bot);
    // With rooms set, the line about sends comes last, after the coverage warnings. It has to go
    // before the comparison, since the cases list warnings only.
    got.pop_back();  // the line of the sends
    EXPECT_EQ(got, want) << c.classes.front() << " " << c.classes.back();
  }
}

// A day's first post counts one message a room and one for the whole plan's room. 9 rooms make 10
// messages, which still fit the burst of 10. 12 rooms make 13, so 3 wait 5 s each, 15 s in all; 40
// rooms make 41, and 31 waits take 155 s, past the 120 s allowed. With a wait of 0 s even the
// single message over the burst is too late.
TEST(RoomCheckTest, TheFirstPostAgainstTheMessageLimit) {
  // The advice is cut in two where the user ID goes: a whole ID is put in as it stands, and a bare
  // name such as "bot" gives the placeholder.
  const std::string advice =
      " Ask the homeserver's admin to exempt the bot from the message limit; on Synapse: POST "
      "/_synapse/admin/v1/users/";
  const std::string body =
      "/override_ratelimit with the body {\"messages_per_second\": 0, \"burst_count\": 0}.";
  const struct {
    int rooms;
    int wait;
    std::string user;
    std::string line;
  } cases[] = {
      {1, 120, "bot",
       "ok      rooms: 1 class room; a day's first post sends at least 2 messages, one in each "
       "room and the whole plan's room, within the burst of 10 that a homeserver's default "
       "message limit allows"},
      {9, 120, "bot",
       "ok      rooms: 9 class rooms; a day's first post sends at least 10 messages, one in each "
       "room and the whole plan's room, within the burst of 10 that a homeserver's default "
       "message limit allows"},
      {12, 120, "@bot:school.example",
       "warning rooms: 12 class rooms; a day's first post sends at least 13 messages, one in each "
       "room and the whole plan's room, more than the burst of 10 that a homeserver's default "
       "message limit allows, with one more every 5 s after it: the run waits about 15 s for "
       "the limit, within rate_limit_wait (120 s)." +
           advice + "@bot:school.example" + body},
      {40, 120, "bot",
       "warning rooms: 40 class rooms; a day's first post sends at least 41 messages, one in each "
       "room and the whole plan's room, more than the burst of 10 that a homeserver's default "
       "message limit allows, with one more every 5 s after it: the run waits about 155 s for "
       "the limit, longer than rate_limit_wait (120 s) allows, and the rooms past it fail until "
       "a later run." +
           advice + "<the bot's user ID>" + body},
      {10, 0, "bot",
       "warning rooms: 10 class rooms; a day's first post sends at least 11 messages, one in each "
       "room and the whole plan's room, more than the burst of 10 that a homeserver's default "
       "message limit allows, with one more every 5 s after it: the run waits about 5 s for "
       "the limit, longer than rate_limit_wait (0 s) allows, and the rooms past it fail until a "
       "later run." +
           advice + "<the bot's user ID>" + body},
  };
  for (const auto& c : cases) {
    config::Bot bot;
    bot.user = c.user;
    bot.rateLimitWaitSeconds = c.wait;
    for (int i = 0; i < c.rooms; ++i) bot.rooms.push_back(Room("!r" + std::to_string(i), {"5a"}));
    EXPECT_EQ(Lines(bot), std::vector<std::string>{c.line}) << c.rooms;
  }
  // A default bot gives no lines at all, from either check.
  EXPECT_EQ(Lines(config::Bot{}), std::vector<std::string>{});
}

TEST(RoomCheckTest, AlertsAndLayoutOnlyWhenSet) {
  config::Bot bot;
  bot.notifyChanges = true;
  EXPECT_EQ(Lines(bot), std::vector<std::string>{
                            "ok      notify_changes is on: an edit that changes the entries is "
                            "followed by a short alert, at any hour"});
  // The hours are minutes after midnight: 365 is 06:05 and 1260 is 21:00. The same bot goes on
  // from the step above, so notify_changes is still on.
  bot.notifyHours = config::NotifyHours{6 * 60 + 5, 21 * 60};
  bot.layout = config::Layout::kTable;
  EXPECT_EQ(Lines(bot), (std::vector<std::string>{
                            "ok      notify_changes is on: an edit that changes the entries is "
                            "followed by a short alert, sent only from 06:05 to 21:00",
                            "ok      layout \"table\": one row an entry"}));
  // The hours stay set from the step before, which is what the warning is about. The list layout
  // is the default and removes the layout line.
  bot.notifyChanges = false;
  bot.layout = config::Layout::kList;
  EXPECT_EQ(Lines(bot), std::vector<std::string>{
                            "warning notify_hours is set (from 06:05 to 21:00), and notify_changes "
                            "is off: no alert is sent. Set notify_changes: true, or remove "
                            "notify_hours."});
}

}  // namespace
}  // namespace check
