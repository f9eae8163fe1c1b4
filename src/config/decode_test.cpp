/*
 * Drives the decoder from YAML text to settings, and from bad text to its exact error lines and
 * refusals. The tests walk tables of cases and send each text through one helper, which parses it,
 * decodes the tree and gathers settings, error text and refusals in one struct. Two tests take
 * documents that must decode and compare the resulting settings; the last takes documents that
 * must be refused. Expected line numbers are counted over the assembled YAML, shared prefixes
 * included, so adding a line to a prefix shifts the expectations of the cases built on it.
 */
#include "config/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/yaml_tree.h"

namespace {

using config::Layout;
using config::Refusal;

// The outcome of one decode. When err is not empty, bot still holds its defaults, because it is
// assigned on success alone; the tests that read bot therefore check err first.
struct Decoded {
  std::string err;  // the whole error text, or empty
  config::Bot bot;
  // In the order of the error text's lines. It is empty after a good decode and also after a text
  // that fails to parse, so an empty list alone does not mean success.
  std::vector<Refusal> refusals;
};

// Runs both stages, parsing and decoding, and puts the error text of whichever fails into err. A
// caller can tell them apart by the text: decoding errors begin with "yaml: unmarshal errors:".
Decoded DecodeText(const std::string& yaml) {
  Decoded out;
  auto tree = config::yaml::Parse(yaml);
  // Without a tree there is nothing to decode, so the parser's text is returned as it is and
  // refusals stays empty.
  if (!tree) {
    out.err = tree.error().text;
    return out;
  }
  // The decoder appends to the vector while it builds the text, after sorting by line, so entry i
  // belongs to line i of the message.
  auto cfg = config::DecodeTree(*tree, &out.refusals);
  if (cfg) {
    out.bot = cfg->bot;
  } else {
    // Keeps the text alone; the kind and the line that the decoder also sets on the error are not
    // carried over.
    out.err = cfg.error().text;
  }
  return out;
}

// "room_id classes... / hide..." of each room, and its line.
std::string Rooms(const config::Bot& bot) {
  // Flattens the rooms into one string so that a single comparison covers their number, order,
  // lines and lists. The slash is written even when hide is empty, which keeps a class from
  // passing for a hidden field: a room with no hidden fields reads "4 !a 5a /;".
  std::string out;
  for (const config::Room& r : bot.rooms) {
    // The line is that of the list item, not of the rooms key. In flow style both can be the same,
    // as in "rooms: [{...}]".
    out += std::to_string(r.line) + " " + r.roomId;
    for (const auto& c : r.classes) out += " " + c;
    out += " /";
    for (const auto& h : r.hide) out += " " + h;
    out += ";";
  }
  return out;
}

const std::string kEdits = "bot:\n  edit_in_place: true\n";

// Documents with rooms that must decode without a refusal. Two cases depend on order:
// edit_in_place may follow rooms, because that rule is checked once the whole document is read,
// and a second rooms key may name the same room again, because taking it first clears the rooms
// and the recorded room_id lines.
TEST(ConfigRooms, DecodeIntoRecords) {
  struct Case {
    const char* name;
    std::string yaml;
    std::string rooms;
    // With one room or more, a wait that is absent or null becomes 120. A written 0 stays 0,
    // because the decoder goes by whether the key has a recorded line and not by its value.
    // Without rooms the value is left alone, as with 45.
    int rateLimitWait;
  } cases[] = {
      {"none", "bot:\n  user: u\n", "", 0},
      {"the three kinds of room",
       kEdits + "  rooms:\n"
                "    - room_id: \"!r5a:school.example\"\n"
                "      classes: [\"5a\"]\n"
                "      hide: [representative, teacher]\n"
                "    - room_id: \"#klasse-9:school.example\"\n"
                "      classes: [\"9*\"]\n"
                "      hide: []\n"
                "    - room_id: '!oberstufe:school.example'\n"
                "      classes:\n"
                "        - Q1\n"
                "        - EF\n",
       "4 !r5a:school.example 5a / representative teacher;"
       "7 #klasse-9:school.example 9* /;"
       "10 !oberstufe:school.example Q1 EF /;",
       120},
      {"flow style, the wait set",
       kEdits + "  rate_limit_wait: 0\n  rooms: [{room_id: '#a', classes: [7b]}]\n", "4 #a 7b /;",
       0},
      {"the wait without rooms", "bot:\n  rate_limit_wait: 45\n", "", 45},
      {"a null wait is the default",
       kEdits + "  rate_limit_wait: ~\n  rooms: [{room_id: '!a', classes: [7b]}]\n", "4 !a 7b /;",
       120},
      {"an empty list, no edits needed", "bot:\n  rooms: []\n", "", 0},
      {"null rooms", "bot:\n  rooms:\n", "", 0},
      {"unknown keys in a room ignored",
       kEdits + "  rooms:\n    - room_id: '!a'\n      classes: [5a]\n      colour: red\n",
       "4 !a 5a /;", 120},
      {"edit_in_place after rooms",
       "bot:\n  rooms: [{room_id: '!a', classes: [5a]}]\n  edit_in_place: yes\n", "2 !a 5a /;",
       120},
      {"a later rooms replaces the earlier",
       kEdits +
           "  rooms: [{room_id: '!a', classes: [5a]}]\n  rooms: [{room_id: '!a', classes: [6a]}]\n",
       "4 !a 6a /;", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = DecodeText(c.yaml);
    // Stops the test at the first case that fails to decode, since the settings would then be mere
    // defaults.
    ASSERT_EQ(got.err, "");
    EXPECT_EQ(Rooms(got.bot), c.rooms);
    EXPECT_EQ(got.bot.rateLimitWaitSeconds, c.rateLimitWait);
  }
}

// Alert hours are kept as minutes after midnight: 06:00-21:00 gives 6 * 60 = 360 and 21 * 60 =
// 1260. Equal ends are accepted, so 07:30-07:30 gives 450 twice. Null values for the hours and the
// layout fall back to the defaults.
TEST(ConfigRooms, NotifyAndLayout) {
  struct Case {
    // Placed directly under "bot:", so it needs the two-space indent. A row that turns
    // notify_changes on must also set edit_in_place, or the decoder refuses it.
    const char* lines;
    bool notify;
    int start, end;  // -1: no hours
    // The decoder casts the word's position in the list of allowed words to this enum, so the
    // table row also guards that the two orders agree.
    Layout layout;
  } cases[] = {
      {"  user: u\n", false, -1, -1, Layout::kList},
      {"  edit_in_place: true\n  notify_changes: true\n  notify_hours: \"06:00-21:00\"\n", true,
       360, 1260, Layout::kList},
      {"  notify_hours: 00:00-23:59\n  layout: table\n", false, 0, 1439, Layout::kTable},
      {"  notify_hours: '07:30-07:30'\n  layout: list\n", false, 450, 450, Layout::kList},
      {"  notify_changes: off\n  notify_hours: ~\n  layout:\n", false, -1, -1, Layout::kList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const Decoded got = DecodeText(std::string("bot:\n") + c.lines);
    ASSERT_EQ(got.err, "");
    EXPECT_EQ(got.bot.notifyChanges, c.notify);
    // Midnight is 0 and counts as present, hence >= 0. A mismatch ends the test here, before the
    // minutes are compared.
    ASSERT_EQ(got.bot.notifyHours.has_value(), c.start >= 0);
    if (got.bot.notifyHours) {
      EXPECT_EQ(got.bot.notifyHours->startMinute, c.start);
      EXPECT_EQ(got.bot.notifyHours->endMinute, c.end);
    }
    EXPECT_EQ(got.bot.layout, c.layout);
  }
}

// Each refused value: the whole error text, and the refusal that the check advises on.
TEST(ConfigRooms, RefusedValues) {
  using Kind = Refusal::Kind;
  struct Case {
    const char* name;
    std::string yaml;
    // Begins with a line break, because the header is put in front of it when comparing. Since the
    // whole text is compared, an additional or absent line fails the case.
    std::string lines;  // after "yaml: unmarshal errors:"
    // One entry for each line of the text, in the same order. The section is the record that holds
    // the key: a room item of the wrong type is reported under bot and rooms, while a bad key
    // inside a room is reported under rooms.
    std::vector<Refusal> refusals;
  };
  const std::string room = "  rooms:\n    - room_id: '!a'\n";  // lines 3 and 4, with kEdits
  // Values over ten bytes are shown as their first seven and three dots: 6:00-21:00 has ten and
  // stays whole, 21:00-06:00 has eleven and becomes 21:00-0.... Repeated keys are each judged, so
  // one document can test several bad values. In the class patterns, 7* is the one of nine items
  // that passes, and the null item counts as an empty text, which leaves eight refusals. Refusals
  // on the same line keep the order in which they were found, so a null room reports room_id
  // before classes.
  const Case cases[] = {
      {"rooms a text",
       kEdits + "  rooms: abc\n",
       "\n  line 3: cannot unmarshal !!str `abc` into []config.Room",
       {{Kind::kType, 3, "bot", "rooms"}}},
      {"rooms a mapping",
       kEdits + "  rooms:\n    room_id: '!a'\n",
       "\n  line 4: cannot unmarshal !!map into []config.Room",
       {{Kind::kType, 4, "bot", "rooms"}}},
      {"a room a text",
       kEdits + "  rooms:\n    - '!a'\n",
       "\n  line 4: cannot unmarshal !!str `!a` into config.Room",
       {{Kind::kType, 4, "bot", "rooms"}}},
      {"classes a text",
       kEdits + room + "      classes: 5a\n",
       "\n  line 5: cannot unmarshal !!str `5a` into []string",
       {{Kind::kType, 5, "rooms", "classes"}}},
      {"a class a list",
       kEdits + room + "      classes: [[5a], 5b]\n",
       "\n  line 5: cannot unmarshal !!seq into string",
       {{Kind::kType, 5, "rooms", "classes"}}},
      {"classes empty",
       kEdits + room + "      classes: []\n",
       "\n  line 5: classes must name one class or more",
       {{Kind::kValue, 5, "rooms", "classes"}}},
      {"classes missing",
       kEdits + room + "      hide: [note]\n",
       "\n  line 4: classes must name one class or more",
       {{Kind::kValue, 4, "rooms", "classes"}}},
      {"class patterns",
       kEdits + room +
           "      classes: [9*a, '*', 5a 5b, 8a/8b, '', ~, \"7*\", \"7\\v8\", \"7\\f8\"]\n",
       "\n  line 5: classes must be a class name or a prefix ending in *, not `9*a`"
       "\n  line 5: classes must be a class name or a prefix ending in *, not `*`"
       "\n  line 5: classes must be a class name or a prefix ending in *, not `5a 5b`"
       "\n  line 5: classes must be a class name or a prefix ending in *, not `8a/8b`"
       "\n  line 5: classes must be a class name or a prefix ending in *, not ``"
       "\n  line 5: classes must be a class name or a prefix ending in *, not ``"
       "\n  line 5: classes must be a class name or a prefix ending in *, not `7\v8`"
       "\n  line 5: classes must be a class name or a prefix ending in *, not `7\f8`",
       std::vector<Refusal>(8, {Kind::kValue, 5, "rooms", "classes"})},
      {"an unknown field in hide",
       kEdits + room + "      classes: [5a]\n      hide: [Teacher, teachers]\n",
       "\n  line 6: hide must be hour, class, representative, teacher, subject, room or note, not "
       "`Teacher`"
       "\n  line 6: hide must be hour, class, representative, teacher, subject, room or note, not "
       "`teachers`",
       std::vector<Refusal>(2, {Kind::kValue, 6, "rooms", "hide"})},
      {"hide of every field",
       kEdits + room +
           "      classes: [5a]\n      hide: [note, hour, class, representative, teacher, subject, "
           "room, note]\n",
       "\n  line 6: hide must leave one field or more to show",
       {{Kind::kValue, 6, "rooms", "hide"}}},
      {"room_id neither ! nor #",
       kEdits + "  rooms:\n    - room_id: r5a:school.example\n      classes: [5a]\n",
       "\n  line 4: room_id must be a room ID (\"!...\") or an alias (\"#...\"), not `r5a:sch...`",
       {{Kind::kValue, 4, "rooms", "room_id"}}},
      {"room_id missing, then one empty",
       kEdits + "  rooms:\n    - classes: [5a]\n    - room_id: ''\n      classes: [5b]\n"
                "    - room_id: ~\n      classes: [5c]\n",
       "\n  line 4: room_id must be set, to a room ID (\"!...\") or an alias (\"#...\")"
       "\n  line 5: room_id must be a room ID (\"!...\") or an alias (\"#...\"), not ``"
       "\n  line 7: room_id must be set, to a room ID (\"!...\") or an alias (\"#...\")",
       {{Kind::kValue, 4, "rooms", "room_id"},
        {Kind::kValue, 5, "rooms", "room_id"},
        {Kind::kValue, 7, "rooms", "room_id"}}},
      {"a null room",
       kEdits + "  rooms:\n    -\n",
       "\n  line 4: room_id must be set, to a room ID (\"!...\") or an alias (\"#...\")"
       "\n  line 4: classes must name one class or more",
       {{Kind::kValue, 4, "rooms", "room_id"}, {Kind::kValue, 4, "rooms", "classes"}}},
      {"a room listed twice",
       kEdits + room +
           "      classes: [5a]\n    - room_id: '#b'\n      classes: [5b]\n"
           "    - room_id: '!a'\n      classes: [5c]\n",
       "\n  line 8: room_id `!a` is listed twice (also on line 4)",
       {{Kind::kListedTwice, 8, "rooms", "room_id"}}},
      {"the whole plan's room as a class room",
       kEdits + "  rooms: [{room_id: '!staff:school.example', classes: [5a]}]\n"
                "  room_id: '!staff:school.example'\n",
       "\n  line 3: room_id `!staff:...` is listed twice (also on line 4)",
       {{Kind::kListedTwice, 3, "rooms", "room_id"}}},
      {"rooms without edits",
       "bot:\n  msgtype: m.text\n  rooms: [{room_id: '!a', classes: [5a]}]\n",
       "\n  line 3: rooms needs edit_in_place: true: a run that failed in one room is repeated by "
       "the next, and only edits make the repeat harmless in the rooms already done",
       {{Kind::kNeedsEditInPlace, 3, "bot", "rooms"}}},
      {"alerts without edits",
       "bot:\n  edit_in_place: false\n  notify_changes: true\n",
       "\n  line 3: notify_changes needs edit_in_place: true: an alert tells of an edit of the "
       "day's message, and without edit_in_place there are none",
       {{Kind::kNeedsEditInPlace, 3, "bot", "notify_changes"}}},
      {"notify_changes not a bool",
       kEdits + "  notify_changes: 'yes'\n",
       "\n  line 3: cannot unmarshal !!str `yes` into bool",
       {{Kind::kType, 3, "bot", "notify_changes"}}},
      {"notify_hours forms",
       "bot:\n  notify_hours: 6:00-21:00\n  notify_hours: '21:00-06:00'\n  notify_hours: "
       "06:00-24:00\n  notify_hours: 06:00 - 21:00\n  notify_hours: [06:00]\n",
       "\n  line 2: notify_hours must be HH:MM-HH:MM, its start not after its end, not `6:00-21:00`"
       "\n  line 3: notify_hours must be HH:MM-HH:MM, its start not after its end, not `21:00-0...`"
       "\n  line 4: notify_hours must be HH:MM-HH:MM, its start not after its end, not `06:00-2...`"
       "\n  line 5: notify_hours must be HH:MM-HH:MM, its start not after its end, not `06:00 -...`"
       "\n  line 6: cannot unmarshal !!seq into string",
       {{Kind::kValue, 2, "bot", "notify_hours"},
        {Kind::kValue, 3, "bot", "notify_hours"},
        {Kind::kValue, 4, "bot", "notify_hours"},
        {Kind::kValue, 5, "bot", "notify_hours"},
        {Kind::kType, 6, "bot", "notify_hours"}}},
      {"layout", "bot:\n  layout: grid\n  layout: Table\n",
       "\n  line 2: layout must be list or table, not `grid`"
       "\n  line 3: layout must be list or table, not `Table`",
       std::vector<Refusal>{{Kind::kValue, 2, "bot", "layout"},
                            {Kind::kValue, 3, "bot", "layout"}}},
      {"rate_limit_wait",
       "bot:\n  rate_limit_wait: -5\n  rate_limit_wait: 3601\n  rate_limit_wait: 0x10\n"
       "  rate_limit_wait: '120'\n  rate_limit_wait: 1.5\n  rate_limit_wait: 2m\n",
       "\n  line 2: rate_limit_wait must be a whole number of seconds from 0 to 3600, not `-5`"
       "\n  line 3: rate_limit_wait must be a whole number of seconds from 0 to 3600, not `3601`"
       "\n  line 4: rate_limit_wait must be a whole number of seconds from 0 to 3600, not `0x10`"
       "\n  line 5: cannot unmarshal !!str `120` into int"
       "\n  line 6: cannot unmarshal !!float `1.5` into int"
       "\n  line 7: cannot unmarshal !!str `2m` into int",
       {{Kind::kValue, 2, "bot", "rate_limit_wait"},
        {Kind::kValue, 3, "bot", "rate_limit_wait"},
        {Kind::kValue, 4, "bot", "rate_limit_wait"},
        {Kind::kType, 5, "bot", "rate_limit_wait"},
        {Kind::kType, 6, "bot", "rate_limit_wait"},
        {Kind::kType, 7, "bot", "rate_limit_wait"}}},
      {"several faults of one room in order",
       kEdits + "  rooms:\n    - room_id: abc\n      classes: []\n      hide: [x]\n",
       "\n  line 4: room_id must be a room ID (\"!...\") or an alias (\"#...\"), not `abc`"
       "\n  line 5: classes must name one class or more"
       "\n  line 6: hide must be hour, class, representative, teacher, subject, room or note, not "
       "`x`",
       {{Kind::kValue, 4, "rooms", "room_id"},
        {Kind::kValue, 5, "rooms", "classes"},
        {Kind::kValue, 6, "rooms", "hide"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = DecodeText(c.yaml);
    // Not fatal, so the refusals are still compared when the wording alone differs.
    EXPECT_EQ(got.err, "yaml: unmarshal errors:" + c.lines);
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.refusals.size(), c.refusals.size());
    for (size_t i = 0; i < c.refusals.size(); ++i) {
      const Refusal& g = got.refusals[i];
      const Refusal& w = c.refusals[i];
      // The four fields are joined in one condition, whose failure would print just false; the
      // streamed text adds the index and what the decoder gave.
      EXPECT_TRUE(g.kind == w.kind && g.line == w.line && g.section == w.section && g.key == w.key)
          << "#" << i << ": line " << g.line << " " << g.section << "." << g.key;
    }
  }
}

}  // namespace
