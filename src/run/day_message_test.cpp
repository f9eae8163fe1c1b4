/*
 * Drives DayMessageReader without a homeserver: events built by hand go in newest first, and what
 * it gathered is compared as a short string. The first test covers which event decides a part and
 * when the read ends, the second an original that is fetched afterwards and handed to Confirm. The
 * builders make marks and edits with event/edit.h, so the reader's parsing is exercised along with
 * its choices.
 */
#include "run/day_message.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "event/edit.h"

namespace run {
namespace {

const std::string kBot = "@bot:h";
// The reader compares dates as text, which for this form is the order of the calendar.
const std::string kToday = "2026-12-21";
const std::string kYesterday = "2026-12-20";
const std::string kTomorrow = "2026-12-22";

event::MessageContent Text(const std::string& body) { return {"m.text", body, "", ""}; }

// With two parts by default, a lone original does not complete the message; a case that should
// stop at one passes a count of 1.
matrix::TimelineEvent Original(const std::string& id, const std::string& body, int part,
                               int parts = 2, const std::string& date = kToday,
                               const std::string& sender = kBot) {
  return {id, sender, "m.room.message", event::MarkedJson(Text(body), {date, part, parts})};
}

// The original's ID goes into the relation, the mark into the new content, which is where the
// reader looks for an edit's mark.
matrix::TimelineEvent Edit(const std::string& id, const std::string& of, const std::string& body,
                           int part = 1, int parts = 2, const std::string& date = kToday,
                           const std::string& sender = kBot) {
  return {id, sender, "m.room.message", event::EditJson(Text(body), {date, part, parts}, of)};
}

// A redacted event keeps its ID, sender and type but loses its content, so the reader finds
// neither a mark nor a relation in it.
matrix::TimelineEvent Redacted(const std::string& id) { return {id, kBot, "m.room.message", "{}"}; }

// What the reader made of the events: "stopped " when it asked for no more, the parts found as
// "number=id:body", and the originals still to confirm as "?id".
std::string Shown(const DayMessageReader& reader, bool stopped) {
  // Found is ordered by part number and Unconfirmed by event ID, so the order of the events does
  // not show in the string. Each item ends in a space, which the wanted strings keep.
  std::string out = stopped ? "stopped " : "";
  for (const auto& [number, part] : reader.Found()) {
    out += std::to_string(number) + "=" + part.eventId + ":" + part.latest.body + " ";
  }
  for (const std::string& id : reader.Unconfirmed()) out += "?" + id + " ";
  return out;
}

std::string Read(DayMessageReader& reader, const std::vector<matrix::TimelineEvent>& newestFirst) {
  for (const auto& e : newestFirst) {
    // Nothing is handed over after the first refusal, unlike in ReadHistory, which finishes the
    // page in hand. So a case can end with $b unconfirmed though its original comes next in the
    // list.
    if (!reader.Take(e)) return Shown(reader, true);
  }
  return Shown(reader, false);
}

TEST(DayMessageReaderTest, OriginalsEditsAndWhereTheReadStops) {
  struct Case {
    const char* name;
    std::vector<matrix::TimelineEvent> events;  // newest first
    std::string want;
  };
  // Two cases traced. For the count of the newest mark, $c says 3 parts, the counts of 2 after it
  // are ignored, and $a completes parts 1 to 3 before $old is reached. For the original that is
  // another part, the edit claims part 1 and awaits $a; $a is marked as part 2, so the claim is
  // dropped, and $a is not taken for part 2 either.
  const Case cases[] = {
      {"nothing", {}, ""},
      {"every part's original",
       {Original("$b", "B", 2), Original("$a", "A", 1)},
       "stopped 1=$a:A 2=$b:B "},
      {"the newest edit counts, older ones are passed over",
       {Edit("$e2", "$a", "C", 1, 3), Original("$b", "X", 2, 3), Edit("$e1", "$a", "B", 1, 3),
        Original("$a", "A", 1, 3)},
       "1=$a:C 2=$b:X "},
      {"the newest edits of every part end the read before the originals",
       {Edit("$e2", "$b", "D", 2), Edit("$e1", "$a", "C", 1), Original("$b", "B", 2)},
       "stopped ?$a ?$b "},
      {"an original seen confirms its edit's part",
       {Edit("$e", "$a", "C", 1, 3), Original("$c", "X", 3, 3), Original("$a", "A", 1, 3)},
       "1=$a:C 3=$c:X "},
      {"the count of the newest mark decides which parts are needed",
       {Original("$c", "C", 3, 3), Original("$b", "B", 2, 2), Original("$a", "A", 1, 2),
        Original("$old", "O", 1, 1, kYesterday)},
       "stopped 1=$a:A 2=$b:B 3=$c:C "},
      {"the newest original of a part counts",
       {Original("$new", "N", 1, 1), Edit("$e", "$old", "E"), Original("$old", "O", 1)},
       "stopped 1=$new:N "},
      {"an original of an earlier date ends the read",
       {Original("$b", "B", 2), Original("$y", "Y", 1, 2, kYesterday), Original("$a", "A", 1)},
       "stopped 2=$b:B "},
      {"an edit of an earlier date does not",
       {Edit("$ey", "$y", "Y", 1, 1, kYesterday), Original("$a", "A", 1, 1)},
       "stopped 1=$a:A "},
      {"an original of a later date, from a clock that went back, is passed over",
       {Original("$t", "T", 1, 1, kTomorrow), Edit("$et", "$t", "T2", 1, 1, kTomorrow),
        Original("$a", "A", 1, 1)},
       "stopped 1=$a:A "},
      {"a redacted original drops its edit's part, an older original takes it",
       {Edit("$e", "$a", "C", 1, 2), Redacted("$a"), Original("$old", "O", 1, 2)},
       "1=$old:O "},
      {"an original that is another part drops the edit's part",
       {Edit("$e", "$a", "C", 1, 2), Original("$a", "A", 2, 2)},
       ""},
      {"someone else's mark and edit count for nothing",
       {Edit("$e", "$a", "forged", 1, 2, kToday, "@eve:h"),
        Original("$f", "F", 2, 2, kToday, "@eve:h"), Original("$a", "A", 1)},
       "1=$a:A "},
      {"redacted, unmarked and other events",
       {Redacted("$r"),
        {"$p", kBot, "m.room.message", R"({"msgtype":"m.text","body":"plain"})"},
        {"$s", kBot, "m.sticker", event::MarkedJson(Text("S"), {kToday, 1, 1})},
        Original("$a", "A", 1)},
       "1=$a:A "},
      {"a part number past any plan's is passed over",
       {Original("$z", "Z", 101, 101), Original("$a", "A", 1, 1)},
       "stopped 1=$a:A "},
  };
  for (const Case& c : cases) {
    // Claims, count and end stay in a reader, so each case needs a new one.
    DayMessageReader reader(kToday, kBot);
    EXPECT_EQ(Read(reader, c.events), c.want) << c.name;
  }
}

TEST(DayMessageReaderTest, AnOriginalFetchedConfirmsOrDropsItsPart) {
  struct Case {
    const char* name;
    std::optional<matrix::TimelineEvent> original;  // nullopt: the room has it no more
    std::string want;
  };
  const Case cases[] = {
      {"today's part 1 by the bot", Original("$a", "A", 1, 1), "1=$a:C "},
      {"gone", std::nullopt, ""},
      {"redacted", Redacted("$a"), ""},
      {"another part", Original("$a", "A", 2, 2), ""},
      {"another date", Original("$a", "A", 1, 1, kYesterday), ""},
      {"someone else's", Original("$a", "A", 1, 1, kToday, "@eve:h"), ""},
      {"another event", Original("$x", "A", 1, 1), ""},
  };
  for (const Case& c : cases) {
    DayMessageReader reader(kToday, kBot);
    // The edit names the only part, so nothing older is needed although its original is still
    // unknown; Confirm then settles it.
    ASSERT_FALSE(reader.Take(Edit("$e", "$a", "C", 1, 1))) << c.name;
    reader.Confirm("$a", c.original ? &*c.original : nullptr);
    // Whichever way Confirm decides, the ID must leave the unconfirmed ones; a leftover would show
    // as "?$a ".
    EXPECT_EQ(Shown(reader, false), c.want) << c.name;
  }
}

TEST(DayMessageReaderTest, LocalDateForm) {
  // Only the form is checked, since the date depends on the day and time zone of the run.
  // regex_match requires the whole string to fit.
  EXPECT_TRUE(std::regex_match(LocalDate(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

}  // namespace
}  // namespace run
