/*
 * Checks when a changed plan leads to an alert, what the alert says, and how its mark is written
 * and read back. The decision cases start from Changed, a state that yields an alert, and override
 * only what the case is about. EntriesVersion ties the tests together: an alert carries that
 * version, and a later state holds it as newestAlertVersion to tell what was announced.
 */
#include "run/alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace run {
namespace {

// Differs from kMathA3 in the room alone, as kGerman does from kGermanTeacher in the teacher, so
// each pair gives a change of exactly one field.
const plan::Entry kMath = {"3", "7b", "", "", "Mathematik", "B12", ""};
const plan::Entry kMathA3 = {"3", "7b", "", "", "Mathematik", "A3", ""};
const plan::Entry kGerman = {"5", "8a", "", "Frau Roth", "Deutsch", "C1", ""};
const plan::Entry kGermanTeacher = {"5", "8a", "", "Herr Weiss", "Deutsch", "C1", ""};

// In minutes since midnight, 360 to 1260. Both ends count as inside: 359 and 1261 are the first
// minutes that hold an alert back.
const config::NotifyHours kDaytime{6 * 60, 21 * 60};

// A room whose day message existed, with notify_changes on: the plan went from the baseline
// {kMath}, {kGerman} to the room's entries now.
AlertState Changed(plan::DayEntries now) {
  // The hours, the hidden fields and the newest alert's version keep their defaults, so they hold
  // nothing back unless a case sets them.
  AlertState state;
  state.dayMessageExisted = true;
  state.notifyChanges = true;
  state.minuteOfDay = 9 * 60 + 30;
  state.baseline = {{kMath}, {kGerman}};
  state.now = std::move(now);
  return state;
}

TEST(AlertDecisionTest, SentOnlyForAChangeNotYetAnnounced) {
  const plan::DayEntries moved = {{kMathA3}, {kGerman}};
  const struct {
    const char* name;
    AlertState state;
    bool sent;
  } cases[] = {
      {"a changed room", Changed(moved), true},
      {"the first post of the day",
       [&] {
         AlertState s = Changed(moved);
         s.dayMessageExisted = false;
         return s;
       }(),
       false},
      {"notify_changes off",
       [&] {
         AlertState s = Changed(moved);
         s.notifyChanges = false;
         return s;
       }(),
       false},
      {"no change", Changed({{kMath}, {kGerman}}), false},
      {"the same entries in another order",
       [&] {
         AlertState s = Changed({{kMath, kGerman}, {}});
         s.baseline = {{kGerman, kMath}, {}};
         return s;
       }(),
       false},
      {"the newest alert announced these entries already (its answer was lost)",
       [&] {
         AlertState s = Changed(moved);
         // The baseline still differs from now; the matching version alone holds the alert back,
         // so a repeated run does not announce twice.
         s.newestAlertVersion = EntriesVersion(moved);
         return s;
       }(),
       false},
      {"an older alert's version: the edits after it are announced",
       [&] {
         AlertState s = Changed(moved);
         s.newestAlertVersion = EntriesVersion({{kMath}, {kGerman}});
         return s;
       }(),
       true},
      {"inside the hours",
       [&] {
         AlertState s = Changed(moved);
         s.hours = kDaytime;
         return s;
       }(),
       true},
      {"at the first minute of the hours",
       [&] {
         AlertState s = Changed(moved);
         s.hours = kDaytime;
         s.minuteOfDay = 6 * 60;
         return s;
       }(),
       true},
      {"at the last minute of the hours",
       [&] {
         AlertState s = Changed(moved);
         s.hours = kDaytime;
         s.minuteOfDay = 21 * 60;
         return s;
       }(),
       true},
      {"a minute before the hours",
       [&] {
         AlertState s = Changed(moved);
         s.hours = kDaytime;
         s.minuteOfDay = 6 * 60 - 1;
         return s;
       }(),
       false},
      {"a minute after the hours",
       [&] {
         AlertState s = Changed(moved);
         s.hours = kDaytime;
         s.minuteOfDay = 21 * 60 + 1;
         return s;
       }(),
       false},
      {"only a hidden field changed",
       [&] {
         // Only the second day's teacher differs, Roth against Weiss. With that field hidden
         // nothing is left to tell; the last case has the same entries with the teacher shown and
         // is sent.
         AlertState s = Changed({{kMath}, {kGermanTeacher}});
         s.hidden = *plan::FieldSet::FromKeys(std::vector<std::string>{"teacher"});
         return s;
       }(),
       false},
      {"the next day alone changed", Changed({{kMath}, {kGermanTeacher}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto alert = DecideAlert(c.state);
    ASSERT_EQ(alert.has_value(), c.sent);
    if (alert) {
      // The version is that of the entries as the state holds them, with hidden fields not
      // stripped first.
      EXPECT_EQ(alert->version, EntriesVersion(c.state.now));
    }
  }
}

TEST(AlertDecisionTest, TheAlertTellsEverythingSinceTheBaseline) {
  // Two changes since the last alert, of which the first came outside the hours: one alert
  // names both, and the hidden teacher in neither its body nor its HTML.
  AlertState state = Changed({{kMathA3, kGerman}, {kGermanTeacher}});
  // Against this, the first day has a moved room and a new German lesson, while the second differs
  // only in the hidden teacher.
  state.baseline = {{kMath}, {kGerman}};
  state.hidden = *plan::FieldSet::FromKeys(std::vector<std::string>{"teacher"});
  const auto alert = DecideAlert(state);
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->content.msgType, "m.text");
  // The escapes are the UTF-8 bytes of an arrow. The space after them matters: a hex escape takes
  // in every hex digit that follows, so A3 directly behind it would become part of it.
  EXPECT_NE(alert->content.body.find("B12 \xE2\x86\x92 A3"), std::string::npos)
      << alert->content.body;
  EXPECT_NE(alert->content.body.find("Neu: 5. Stunde, 8a, Deutsch"), std::string::npos)
      << alert->content.body;
  for (const std::string& text : {alert->content.body, alert->content.formattedBody}) {
    // Roth stands in the baseline and Weiss in the entries now, so a leak from either side of the
    // comparison shows.
    EXPECT_EQ(text.find("Roth"), std::string::npos) << text;
    EXPECT_EQ(text.find("Weiss"), std::string::npos) << text;
  }
}

TEST(AlertDecisionTest, VersionsTellEntriesApart) {
  const plan::DayEntries a = {{kMath}, {kGerman}};
  EXPECT_EQ(EntriesVersion(a), EntriesVersion(a));
  EXPECT_EQ(EntriesVersion(a).size(), 16U);
  // Read as one flat list, the third holds the same sequence as a and differs only in where the
  // first day ends, so the version has to cover the split into days.
  const plan::DayEntries others[] = {
      {{kMathA3}, {kGerman}}, {{kGerman}, {kMath}}, {{kMath, kGerman}, {}}, {{}, {}}};
  for (const auto& other : others) EXPECT_NE(EntriesVersion(a), EntriesVersion(other));
}

TEST(AlertDecisionTest, TheMarkGoesAndComesBack) {
  const Alert alert{{"m.text", "Neu", "", ""}, "00ff00ff00ff00ff"};
  // Compared as exact text, so the order of the keys counts. The two empty fields of the content
  // add no keys.
  EXPECT_EQ(AlertJson(alert, "2026-12-21"),
            R"({"msgtype":"m.text","body":"Neu","org.ravelmoor.alert":)"
            R"({"date":"2026-12-21","version":"00ff00ff00ff00ff"},"m.mentions":{}})");
  EXPECT_EQ(ReadAlertMark(R"({"date":"2026-12-21","version":"00ff00ff00ff00ff"})"),
            (AlertMark{"2026-12-21", "00ff00ff00ff00ff"}));
  // A missing version, a missing date, a date that is a number, an array, and text that is not
  // JSON: none may give a partly filled mark.
  for (const char* bad : {R"({"date":"2026-12-21"})", R"({"version":"ab"})",
                          R"({"date":1,"version":"ab"})", R"([])", "x"}) {
    EXPECT_FALSE(ReadAlertMark(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace run
