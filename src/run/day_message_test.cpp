#include "run/day_message.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "event/edit.h"

namespace run {
namespace {

const std::string kBot = "@bot:h";
const std::string kToday = "2026-12-21";

event::MessageContent Text(const std::string& body) { return {"m.text", body, "", ""}; }

matrix::TimelineEvent Original(const std::string& id, const std::string& body, int part,
                               const std::string& date = kToday, const std::string& sender = kBot) {
  return {id, sender, "m.room.message", event::MarkedJson(Text(body), {date, part, 2})};
}

matrix::TimelineEvent Edit(const std::string& id, const std::string& of, const std::string& body,
                           const std::string& sender = kBot) {
  return {id, sender, "m.room.message", event::EditJson(Text(body), {kToday, 1, 2}, of)};
}

// The parts found as "number=id:body ...", and whether the reader asked for more.
std::string Found(const std::vector<matrix::TimelineEvent>& newestFirst) {
  DayMessageReader reader(kToday, kBot);
  std::string out;
  for (const auto& e : newestFirst) {
    if (!reader.Take(e)) {
      out = "stopped ";
      break;
    }
  }
  for (const auto& [number, part] : reader.Found()) {
    out += std::to_string(number) + "=" + part.eventId + ":" + part.latest.body + " ";
  }
  return out;
}

TEST(DayMessageReaderTest, OriginalsAndTheirNewestEdits) {
  struct Case {
    const char* name;
    std::vector<matrix::TimelineEvent> events;  // newest first
    std::string want;
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"one original", {Original("$a", "A", 1)}, "1=$a:A "},
      {"the newest edit counts",
       {Edit("$e2", "$a", "C"), Original("$b", "X", 2), Edit("$e1", "$a", "B"),
        Original("$a", "A", 1)},
       "1=$a:C 2=$b:X "},
      {"the newest original of a part counts",
       {Original("$new", "N", 1), Edit("$e", "$old", "E"), Original("$old", "O", 1)},
       "1=$new:N "},
      {"an original of another date ends the search",
       {Original("$b", "B", 2), Original("$y", "Y", 1, "2026-12-20"), Original("$a", "A", 1)},
       "stopped 2=$b:B "},
      {"someone else's mark and edit count for nothing",
       {Edit("$e", "$a", "forged", "@eve:h"), Original("$f", "F", 2, kToday, "@eve:h"),
        Original("$a", "A", 1)},
       "1=$a:A "},
      {"redacted, unmarked and other events",
       {{"$r", kBot, "m.room.message", "{}"},
        {"$p", kBot, "m.room.message", R"({"msgtype":"m.text","body":"plain"})"},
        {"$s", kBot, "m.sticker", event::MarkedJson(Text("S"), {kToday, 1, 1})},
        Original("$a", "A", 1)},
       "1=$a:A "},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.events), c.want) << c.name;
}

TEST(DayMessageReaderTest, LocalDateForm) {
  EXPECT_TRUE(std::regex_match(LocalDate(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

}  // namespace
}  // namespace run
