/*
 * Checks which changes DecideDelivery asks for when a room and a plan differ. Each case fills a
 * FakeRoom with events, reads the day's message back through Shown, and compares the actions,
 * order included. The IDs in the wanted actions follow the order in which a case adds its
 * originals, beginning with $1.
 */
#include "run/delivery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event/edit.h"
#include "roomfake/fake_room.h"

namespace run {
namespace {

const std::string kToday = "2026-12-21";

event::MessageContent Text(const std::string& body) { return {"m.text", body, "", ""}; }

std::string Posted(FakeRoom& room, const std::string& body, int part, int parts,
                   const std::string& date = kToday) {
  return room.Add(event::MarkedJson(Text(body), {date, part, parts}));
}

// Takes a whole content, not just a body, so that a retired text of another message type can be
// put in the room.
void Edited(FakeRoom& room, const std::string& originalId, const event::MessageContent& content,
            int part, int parts) {
  room.Add(event::EditJson(content, {kToday, part, parts}, originalId));
}

Action Post(int part) { return {Action::Kind::kPost, part, ""}; }
Action Edit(int part, std::string id) { return {Action::Kind::kEdit, part, std::move(id)}; }
Action Withdraw(int part, std::string id) { return {Action::Kind::kWithdraw, part, std::move(id)}; }

struct DecisionCase {
  const char* name;
  std::function<void(FakeRoom&)> room;  // what is there
  // They become m.text contents, and so also set the message type of the retired text that surplus
  // parts are compared with.
  std::vector<std::string> parts;       // what should be there, as bodies
  std::vector<Action> want;
};

// The case "shrunk and changed" traced: the plan has one part, so part 2 lies beyond it and is
// withdrawn first; then part 1 shows A where the plan has X, and is edited through $1.
const DecisionCase kDecisions[] = {
    {"first post of the day", [](FakeRoom&) {}, {"A", "B"}, {Post(1), Post(2)}},
    {"unchanged", [](FakeRoom& r) { Posted(r, "A", 1, 1); }, {"A"}, {}},
    {"changed", [](FakeRoom& r) { Posted(r, "A", 1, 1); }, {"B"}, {Edit(1, "$1")}},
    {"an edited part is compared by what it shows, and edited through its original",
     [](FakeRoom& r) { Edited(r, Posted(r, "A", 1, 1), Text("B"), 1, 1); },
     {"A"},
     {Edit(1, "$1")}},
    {"an edited part that shows the plan is left alone",
     [](FakeRoom& r) { Edited(r, Posted(r, "A", 1, 1), Text("B"), 1, 1); },
     {"B"},
     {}},
    {"grown: the unchanged parts stay, the new one is posted",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 2);
       Posted(r, "B", 2, 2);
     },
     {"A", "X", "C"},
     {Edit(2, "$2"), Post(3)}},
    {"shrunk: the parts beyond the plan are withdrawn",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 3);
       Posted(r, "B", 2, 3);
       Posted(r, "C", 3, 3);
     },
     {"A"},
     {Withdraw(2, "$2"), Withdraw(3, "$3")}},
    {"shrunk and changed: the parts beyond the plan go first",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 2);
       Posted(r, "B", 2, 2);
     },
     {"X"},
     {Withdraw(2, "$2"), Edit(1, "$1")}},
    {"a part redacted by a moderator is posted anew",
     [](FakeRoom& r) { r.RedactByModerator(Posted(r, "A", 1, 1)); },
     {"A"},
     {Post(1)}},
    {"a part already retired stays as it is",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 2);
       Edited(r, Posted(r, "B", 2, 2), RetiredContent("m.text"), 2, 2);
     },
     {"A"},
     {}},
    {"a retired part of another message type is retired again",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 2);
       // The plan's parts are m.text, so the retired content looked for is m.text too. The
       // m.notice in the room has the same body but is not equal to it.
       Edited(r, Posted(r, "B", 2, 2), RetiredContent("m.notice"), 2, 2);
     },
     {"A"},
     {Withdraw(2, "$2")}},
    {"of two originals for one part number the newer is the part",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 1);
       // Added later, so this is the newer one, $2; the older $1 gets no action.
       Posted(r, "B", 1, 1);
     },
     {"C"},
     {Edit(1, "$2")}},
    {"two originals for one part number, the newer up to date",
     [](FakeRoom& r) {
       Posted(r, "A", 1, 1);
       // Were $1 taken for the part, its A would call for an edit.
       Posted(r, "B", 1, 1);
     },
     {"B"},
     {}},
    {"yesterday's message is no part of today's",
     [](FakeRoom& r) { Posted(r, "A", 1, 1, "2026-12-20"); },
     {"A"},
     {Post(1)}},
    {"a mark in someone else's message counts for nothing",
     [](FakeRoom& r) {
       r.Add(event::MarkedJson(Text("A"), {kToday, 1, 1}), "@eve:h");
     },
     {"A"},
     {Post(1)}},
};

TEST(DecideDeliveryTest, WhatIsThereAndWhatShouldBe) {
  for (const DecisionCase& c : kDecisions) {
    // A new room for each case starts the IDs at $1 again.
    FakeRoom room;
    c.room(room);
    std::vector<event::MessageContent> parts;
    for (const std::string& body : c.parts) parts.push_back(Text(body));
    EXPECT_EQ(DecideDelivery(room.Shown(kToday), parts), c.want) << c.name;
  }
}

}  // namespace
}  // namespace run
