/*
 * Checks DeliverInPlace against a room in memory, mostly through a table: a case sets the message
 * of the last run and the failures to come, then compares requests, lines, error and the text the
 * room shows afterwards. A further test runs the delivery three times on one room to see that a
 * broken run is finished by the next. The last one checks DoneText alone, on lists of changes
 * written by hand.
 */
#include "run/in_place.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event/edit.h"
#include "roomfake/fake_room.h"

namespace run {
namespace {

// Both the mark of what Posted adds and the date asked for, so the delivery finds the earlier
// message.
const std::string kToday = "2026-12-21";
const std::string kNoMessage =
    "no message of 2026-12-21 in the room, the plan goes as a new message";

event::MessageContent Text(const std::string& body) { return {"m.text", body, "", ""}; }

// The order gives the part numbers: the first body becomes part 1.
std::vector<event::MessageContent> Parts(const std::vector<std::string>& bodies) {
  std::vector<event::MessageContent> parts;
  parts.reserve(bodies.size());
  for (const std::string& body : bodies) parts.push_back(Text(body));
  return parts;
}

// Adds the bodies as one complete message of the day: {"A", "B"} becomes parts 1/2 and 2/2, which
// the requests below call $1 and $2. An empty list leaves the room without a message.
void Posted(FakeRoom& room, const std::vector<std::string>& bodies) {
  for (size_t i = 0; i < bodies.size(); ++i) {
    const int n = static_cast<int>(bodies.size());
    room.Add(event::MarkedJson(Text(bodies[i]), {kToday, static_cast<int>(i) + 1, n}));
  }
}

// The status separates a refusal from other failures: the cases below treat 403 as one, and 401,
// 429 and 500 as none.
error::Error Status(int status, const std::string& text) {
  error::Error err(error::Error::Kind::kHttpStatus, text);
  err.status = status;
  return err;
}

// What the room's day message shows, as "1=A 2=B".
std::string ShownText(const FakeRoom& room) {
  // Parts are written under their own numbers, so a withdrawn one leaves a gap: "1=A 3=C" is a day
  // whose part 2 is gone.
  std::string out;
  for (const auto& [number, part] : room.Shown(kToday)) {
    out += (out.empty() ? "" : " ") + std::to_string(number) + "=" + part.latest.body;
  }
  return out;
}

// A case is filled in by position, so a new field in the middle shifts the values of every case
// after it.
struct DeliveryCase {
  const char* name;
  std::vector<std::string> before;         // the day's message of the last run
  // Fail takes the kind of request and the error; a third argument is the number of such requests
  // that go through first.
  std::function<void(FakeRoom&)> answers;  // the failures the room answers with
  std::vector<std::string> parts;
  // Written as the room notes them: "edit $2 2/2" edits the event $2 and marks it as part 2 of 2.
  std::vector<std::string> requests;
  std::vector<std::string> lines;
  std::string failure;  // the error's text, "" when the delivery went through
  std::string shown;    // the day's message afterwards
};

// Requests and shown text are both needed. When the history is refused, "A" is shown before and
// after, and only "post 1/1" tells that the plan went anew. When the redaction is refused, the
// edit is marked 2/2 although the plan has one part, as a retired part counts only itself.
const DeliveryCase kDeliveries[] = {
    {"first post of a split plan",
     {},
     [](FakeRoom&) {},
     {"A", "B"},
     {"read", "post 1/2", "post 2/2"},
     {kNoMessage},
     "",
     "1=A 2=B"},
    {"up to date: the history read only", {"A"}, [](FakeRoom&) {}, {"A"}, {"read"}, {}, "", "1=A"},
    {"a refused edit posts the part anew",
     {"A"},
     [](FakeRoom& r) { r.Fail("edit", Status(403, "forbidden")); },
     {"B"},
     {"read", "edit $1 1/1", "post 1/1"},
     {"the edit of message 1 of 1 was refused, it goes as a new message: forbidden"},
     "",
     "1=B"},
    {"a 429 on an edit is no refusal: nothing goes anew",
     {"A"},
     [](FakeRoom& r) { r.Fail("edit", Status(429, "slow down")); },
     {"B"},
     {"read", "edit $1 1/1"},
     {},
     "slow down",
     "1=A"},
    {"a lost session is no refusal either",
     {"A"},
     [](FakeRoom& r) { r.Fail("edit", Status(401, "unknown token")); },
     {"B"},
     {"read", "edit $1 1/1"},
     {},
     "unknown token",
     "1=A"},
    {"a refused redaction edits the part to the retired text",
     {"A", "B"},
     [](FakeRoom& r) { r.Fail("redact", Status(403, "forbidden")); },
     {"A"},
     {"read", "redact $2", "edit $2 2/2"},
     {"the redaction of message 2 was refused, it is edited to say it is no longer part of the "
      "plan: forbidden"},
     "",
     std::string("1=A 2=") + std::string(kRetiredBody)},
    {"a history the room refuses to show: the plan goes as a new message",
     {"A"},
     [](FakeRoom& r) { r.Fail("read", Status(403, "forbidden")); },
     {"A"},
     {"read", "post 1/1"},
     {"the room's history cannot be read, the plan goes as a new message: forbidden"},
     "",
     "1=A"},
    {"a history that cannot be read for another cause ends the delivery",
     {"A"},
     [](FakeRoom& r) { r.Fail("read", Status(500, "boom")); },
     {"B"},
     {"read"},
     {},
     "boom",
     "1=A"},
    {"a failed edit after unchanged parts: nothing was changed, no count",
     {"A", "B", "C"},
     [](FakeRoom& r) { r.Fail("edit", Status(500, "boom")); },
     {"A", "B", "X"},
     {"read", "edit $3 3/3"},
     {},
     "boom",
     "1=A 2=B 3=C"},
    {"a failed withdrawal counts the changes made before it",
     {"A", "B", "C"},
     [](FakeRoom& r) { r.Fail("redact", Status(500, "boom"), 1); },
     {"X"},
     {"read", "redact $2", "redact $3"},
     {"1 of 3 changes to the day's message were made before the failure"},
     "boom",
     "1=A 3=C"},
    {"a refused edit whose new post fails counts only what the room took",
     {"A", "B"},
     [](FakeRoom& r) {
       // The first edit goes through and the second is refused; the post in its place then fails
       // too. Refused edit and post are one decided change, hence "1 of 2", and part 2 still shows
       // B.
       r.Fail("edit", Status(403, "forbidden"), 1);
       r.Fail("post", error::Error("no answer"));
     },
     {"X", "Y"},
     {"read", "edit $1 1/2", "edit $2 2/2", "post 2/2"},
     {"the edit of message 2 of 2 was refused, it goes as a new message: forbidden",
      "1 of 2 changes to the day's message were made before the failure"},
     "no answer",
     "1=X 2=B"},
};

TEST(DeliverInPlaceTest, RequestsLinesAndTheRoomAfterwards) {
  for (const DeliveryCase& c : kDeliveries) {
    FakeRoom room;
    Posted(room, c.before);
    // Set after the earlier message is in place, so the failures meet the delivery's own requests.
    c.answers(room);
    // No noEntries is passed, so the parts alone decide what the room is to show.
    const Delivered got = DeliverInPlace(room, kToday, Parts(c.parts));
    EXPECT_EQ(room.Requests(), c.requests) << c.name;
    EXPECT_EQ(got.lines, c.lines) << c.name;
    EXPECT_EQ(got.failure ? got.failure->text : "", c.failure) << c.name;
    EXPECT_EQ(ShownText(room), c.shown) << c.name;
  }
}

// The first run withdraws part 2 and fails on part 3, which leaves A and C. The second reads that
// state afresh and so decides two changes, not three.
TEST(DeliverInPlaceTest, TheNextRunFinishesWhatAFailedOneLeft) {
  FakeRoom room;
  Posted(room, {"A", "B", "C"});
  room.Fail("redact", Status(500, "boom"), 1);
  EXPECT_TRUE(DeliverInPlace(room, kToday, Parts({"X"})).failure);
  const Delivered next = DeliverInPlace(room, kToday, Parts({"X"}));
  EXPECT_FALSE(next.failure);
  // Part 3 is recorded with a total of 1, the size of the new plan, and not with the 3 parts of
  // the old one.
  EXPECT_EQ(next.done,
            (std::vector<Done>{{Action::Kind::kWithdraw, 3, 1}, {Action::Kind::kEdit, 1, 1}}));
  EXPECT_EQ(ShownText(room), "1=X");
  // With the room at X there is nothing left to decide: the third run makes no change, and its
  // read is the last request.
  EXPECT_EQ(DeliverInPlace(room, kToday, Parts({"X"})).done, std::vector<Done>{});
  EXPECT_EQ(room.Requests().back(), "read");
}

// Covers one change of each posted and edited kind, a mix, and withdrawn parts, whose total of 1
// must not appear in the text.
TEST(DoneTextTest, EachChangeInOrder) {
  using K = Action::Kind;
  const struct {
    std::vector<Done> done;
    std::string want;
  } cases[] = {
      {{{K::kPost, 1, 1}}, "message 1 of 1 posted"},
      {{{K::kEdit, 1, 1}}, "message 1 of 1 edited"},
      {{{K::kEdit, 2, 3}, {K::kPost, 3, 3}}, "message 2 of 3 edited, message 3 of 3 posted"},
      {{{K::kEdit, 1, 1}, {K::kWithdraw, 2, 1}, {K::kWithdraw, 3, 1}},
       "message 1 of 1 edited, message 2 withdrawn, message 3 withdrawn"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoneText(c.done), c.want);
}

}  // namespace
}  // namespace run
