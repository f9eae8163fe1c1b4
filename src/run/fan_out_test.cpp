/*
 * Runs DeliverToRooms against rooms in memory and checks the lines it says, the text of the error
 * it returns and the requests that reached the rooms. A test first sets what a room holds (Posted)
 * and how it answers (Fail), then hands its plans to Deliver, which gathers lines and error in an
 * Outcome. The plans hold bare pointers to the test's FakeRoom objects, so the rooms must outlive
 * the call; their requests and contents are looked at afterwards.
 */
#include "run/fan_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/edit.h"
#include "roomfake/fake_room.h"

namespace run {
namespace {

const std::string kToday = "2026-12-21";

// Builds both what a room already holds and what a plan wants, so equal bodies make a room count
// as up to date.
event::MessageContent Text(const std::string& body) { return {"m.text", body, "", ""}; }

// The mark carries the date that Deliver asks for, as part 1 of 1, so a plan of one part finds it
// as its own earlier message.
void Posted(FakeRoom& room, const std::string& body) {
  room.Add(event::MarkedJson(Text(body), {kToday, 1, 1}));
}

// The status is set after construction and decides the outcome: a read answered with 500 fails the
// room, while a 403 on a read would only make the plan go as a new message.
error::Error Status(int status, const std::string& text) {
  error::Error err(error::Error::Kind::kHttpStatus, text);
  err.status = status;
  return err;
}

struct Outcome {
  std::vector<std::string> lines;
  std::string failure;
};

// Each plan is handed over as a copy, but its room pointer still leads to the test's own room.
// "!staff:s" is the ID that names the plan without a label when it fails.
Outcome Deliver(const std::vector<RoomPlan>& plans) {
  Outcome out;
  auto done = DeliverToRooms(
      plans.size(), [&](size_t i) { return plans[i]; }, kToday, "!staff:s",
      [&](const std::string& line) { out.lines.push_back(line); });
  // An empty failure therefore means that no room failed.
  if (!done) out.failure = done.error().text;
  return out;
}

TEST(DeliverToRoomsTest, AFailedRoomStopsNoOtherAndTheLastLineNamesEach) {
  FakeRoom whole, fresh, current, broken, left;
  Posted(current, "5b");
  broken.Fail("read", Status(500, "boom"));
  // A refused post has nothing to fall back on, unlike a refused edit, so even a 403 fails this
  // room.
  left.Fail("post", Status(403, "User @bot:s not in room !r9:s"));
  const Outcome got = Deliver({
      {"",
       &whole,
       std::nullopt,
       {"the plan is too large for one message, it goes in 2 messages"},
       {Text("all 1"), Text("all 2")},
       std::nullopt},
      {"room 5a (!r5a:s)", &fresh, std::nullopt, {}, {Text("5a")}, Text("keine")},
      {"room 5b (!r5b:s)", &current, std::nullopt, {}, {Text("5b")}, Text("keine")},
      {"room 7 (!r7:s)", &broken, std::nullopt, {}, {Text("7")}, Text("keine")},
      {"room 8 (#k8:s)",
       nullptr,
       error::Error("failed to GET /directory: M_NOT_FOUND"),
       {},
       {},
       std::nullopt},
      {"room 9 (!r9:s)", &left, std::nullopt, {}, {Text("9")}, Text("keine")},
  });
  const std::string noMessage =
      "no message of 2026-12-21 in the room, the plan goes as a new message";
  // The first room's lines have no prefix, and the split line, which its plan brought along, comes
  // before those of its delivery. Room 8 has an error in place of a room, and its line still comes
  // in its turn.
  EXPECT_EQ(got.lines, (std::vector<std::string>{
                           "the plan is too large for one message, it goes in 2 messages",
                           noMessage,
                           "message 1 of 2 posted, message 2 of 2 posted",
                           "room 5a (!r5a:s): " + noMessage,
                           "room 5a (!r5a:s): message 1 of 1 posted",
                           "room 5b (!r5b:s): up to date",
                           "room 7 (!r7:s): failed: boom",
                           "room 8 (#k8:s): failed: failed to GET /directory: M_NOT_FOUND",
                           "room 9 (!r9:s): " + noMessage,
                           "room 9 (!r9:s): failed: User @bot:s not in room !r9:s",
                       }));
  // Rooms 7, 8 and 9 failed, in that order; the total of 6 includes room 8, which got no request.
  EXPECT_EQ(got.failure,
            "3 of 6 rooms failed: room 7 (!r7:s): boom; room 8 (#k8:s): failed to GET "
            "/directory: M_NOT_FOUND; room 9 (!r9:s): User @bot:s not in room !r9:s");
  EXPECT_EQ(current.Requests(), std::vector<std::string>{"read"});
  EXPECT_EQ(fresh.Requests(), (std::vector<std::string>{"read", "post 1/1"}));
}

// A failed room without a label adds nothing to the lines: its error is found in the final text
// alone. Room 5a has neither parts nor a message of the day, so it is up to date.
TEST(DeliverToRoomsTest, TheWholePlansRoomIsNamedWhenItFails) {
  FakeRoom whole, room;
  whole.Fail("read", Status(401, "unknown token"));
  const Outcome got = Deliver({{"", &whole, std::nullopt, {}, {Text("all")}, std::nullopt},
                               {"room 5a (!r5a:s)", &room, std::nullopt, {}, {}, Text("keine")}});
  EXPECT_EQ(got.lines, std::vector<std::string>{"room 5a (!r5a:s): up to date"});
  EXPECT_EQ(got.failure, "1 of 2 rooms failed: the whole plan's room (!staff:s): unknown token");
}

// Both plans have no parts but a noEntries text. In the first room it replaces the parts and
// differs from "5a", so part 1 is edited; the second room holds no message of the day, so the text
// is not posted.
TEST(DeliverToRoomsTest, ARoomWhoseEntriesAreGoneSaysSoAndOneThatNeverHadAnyGetsNothing) {
  FakeRoom had, never;
  Posted(had, "5a");
  const Outcome got = Deliver({
      {"room 5a (!r5a:s)", &had, std::nullopt, {}, {}, Text("Heute keine Vertretungen für 5a.")},
      {"room 6a (!r6a:s)", &never, std::nullopt, {}, {}, Text("Heute keine Vertretungen für 6a.")},
  });
  EXPECT_EQ(got.lines, (std::vector<std::string>{"room 5a (!r5a:s): message 1 of 1 edited",
                                                 "room 6a (!r6a:s): up to date"}));
  EXPECT_EQ(got.failure, "");
  EXPECT_EQ(had.Shown(kToday).at(1).latest.body, "Heute keine Vertretungen für 5a.");
  EXPECT_EQ(never.Requests(), std::vector<std::string>{"read"});
  EXPECT_TRUE(never.Shown(kToday).empty());
  // Once it says so, the room is up to date.
  EXPECT_EQ(Deliver({{"room 5a (!r5a:s)",
                      &had,
                      std::nullopt,
                      {},
                      {},
                      Text("Heute keine Vertretungen für 5a.")}})
                .lines,
            std::vector<std::string>{"room 5a (!r5a:s): up to date"});
}

}  // namespace
}  // namespace run
