/*
 * Feeds hand-made timelines, newest event first, to AlertHistoryReader and checks the version and
 * baseline it finds and how far back it reads. Original, Edit and Alerted build their content with
 * the functions of the program itself, so the reader is tested on the format that is really
 * written. The three entries differ, so a baseline shows which events it came from.
 */
#include "run/alert_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/edit.h"
#include "run/alert.h"

namespace run {
namespace {

constexpr std::string_view kBot = "@bot:localhost";
constexpr std::string_view kToday = "2026-12-21";

const plan::Entry kA = {"1", "5a", "", "", "Ma", "B1", ""};
const plan::Entry kB = {"2", "5a", "", "", "De", "B2", ""};
const plan::Entry kC = {"3", "5a", "", "", "En", "B3", ""};

// Only today gets entries, which is why the next day's baseline is expected to be empty in each
// case.
std::string EntriesMember(const plan::Entries& today) { return plan::DayEntriesJson(today, {}); }

matrix::TimelineEvent Original(int part, int parts, const plan::Entries& today,
                               std::string date = std::string(kToday),
                               std::string sender = std::string(kBot)) {
  const std::string entries = EntriesMember(today);
  const event::Member members[] = {{plan::kEntriesKey, entries}};
  return {
      "$o" + std::to_string(part), std::move(sender), "m.room.message",
      event::MarkedJson({"m.text", "x", "", ""}, {std::move(date), part, parts}, {true, members})};
}

// Names the original of the same part as the message it replaces, which makes the reader treat it
// as an edit.
matrix::TimelineEvent Edit(int part, int parts, const plan::Entries& today) {
  const std::string entries = EntriesMember(today);
  const event::Member members[] = {{plan::kEntriesKey, entries}};
  return {"$e", std::string(kBot), "m.room.message",
          event::EditJson({"m.text", "x", "", ""}, {std::string(kToday), part, parts},
                          "$o" + std::to_string(part), {true, members})};
}

// Any text serves as the version, since the reader passes it on without computing it.
matrix::TimelineEvent Alerted(std::string version, const std::string& date = std::string(kToday),
                              std::string sender = std::string(kBot)) {
  return {"$a", std::move(sender), "m.room.message",
          AlertJson({{"m.text", "y", "", ""}, std::move(version)}, date)};
}

TEST(AlertHistoryTest, TheBaselineIsWhatTheNewestAlertOfTodayFound) {
  // In the first case the edit is kept nowhere, as no alert is known yet and it is no original;
  // parts 2 and 1 arrive in that order and are joined as 1, 2. In the second, kC is newer than the
  // alert and kB fills the only part, so the original with kA is not needed.
  const struct {
    const char* name;
    std::vector<matrix::TimelineEvent> newestFirst;
    std::optional<std::string> version;
    plan::Entries baseline;
    size_t taken;  // events taken before the reader says it needs no older one
  } cases[] = {
      {"no alert: the originals",
       {Edit(1, 2, {kC}), Original(2, 2, {kB}), Original(1, 2, {kA})},
       std::nullopt,
       {kA, kB},
       3},
      {"the edits older than the alert; those after it are not yet announced",
       {Edit(1, 1, {kC}), Alerted("v2"), Edit(1, 1, {kB}), Original(1, 1, {kA})},
       "v2",
       {kB},
       3},
      {"the newest of two alerts",
       {Alerted("v3"), Edit(1, 1, {kC}), Alerted("v2"), Edit(1, 1, {kB}), Original(1, 1, {kA})},
       "v3",
       {kC},
       2},
      {"a plan of one part at the alert: read no further than its part",
       {Alerted("v2"), Edit(1, 1, {kB}), Original(2, 2, {kC}), Original(1, 2, {kA})},
       "v2",
       {kB},
       2},
      {"another sender's alert and original do not count",
       {Alerted("v9", std::string(kToday), "@eve:localhost"),
        Original(1, 1, {kC}, std::string(kToday), "@eve:localhost"), Original(1, 1, {kA})},
       std::nullopt,
       {kA},
       3},
      {"yesterday's alert does not count, yesterday's original ends the read",
       {Alerted("v1", "2026-12-20"), Original(1, 1, {kA}, "2026-12-20"), Original(1, 1, {kB})},
       std::nullopt,
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AlertHistoryReader reader{std::string(kToday), std::string(kBot)};
    size_t taken = 0;
    for (const auto& event : c.newestFirst) {
      // Counted before Take, so the event that ends the read is included: in the last case that is
      // yesterday's original, the second event, and the one after it is not reached.
      ++taken;
      if (!reader.Take(event)) break;
    }
    EXPECT_EQ(taken, c.taken);
    const AlertHistory found = reader.Found();
    EXPECT_EQ(found.newestVersion, c.version);
    EXPECT_EQ(found.baseline.today, c.baseline);
    EXPECT_TRUE(found.baseline.nextDay.empty());
  }
}

}  // namespace
}  // namespace run
