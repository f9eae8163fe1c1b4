/*
 * Feeds hand-built before and after lists to Diff and compares the complete result with the
 * changes written out beside them. Cases start from a few constant entries, and With derives
 * variants that differ in named fields. A new or changed entry is expected in its after form, a
 * gone one in its before form, and a change lists its fields with old and new text. The tests go
 * from pairing by hour and class, through entries that share both, to fields left out of the
 * comparison.
 */
#include "plan/diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plan {
namespace {

using Kind = Change::Kind;

// Returns a reference into kFields itself, so &F("room") is an address that stays valid and can
// stand in an expected change.
const Field& F(std::string_view key) {
  for (const Field& field : kFields) {
    if (field.key == key) return field;
  }
  // A misspelt key in a test ends the whole program here instead of failing one case.
  std::abort();
}

const Entry kMath = {"3", "7b", "Herr Kr\xC3\xBCger", "Frau Roth", "Mathematik", "B12", ""};
const Entry kEnglish = {"1", "9a", "", "KS", "Englisch", "A3", "Buch mitbringen"};
const Entry kArt = {"5", "5a, 5b", "", "", "Kunst", "K1", ""};
// Hour and class are both empty, yet such an entry still pairs with its like: a new note is one
// change, not a new and a gone entry.
const Entry kNews = {"", "", "", "", "", "", "Die 6. Stunde endet um 12:50 Uhr."};

Entry With(Entry e, std::string_view key, std::string value) {
  // e is a copy, so the constants stay as they are and calls can be nested.
  e.*F(key).member = std::move(value);
  return e;
}

TEST(DiffTest, EntriesAreKnownByHourAndClass) {
  const Entry mathA3 = With(kMath, "room", "A3");
  // The room is set first, yet the expected change lists representative before room, the order of
  // kFields.
  const Entry mathTwo = With(With(kMath, "room", "A3"), "representative", "Frau Yilmaz");
  const Entry physics = With(kMath, "subject", "Physik");
  // "7b" pairs with "07B", and "5a, 5b" with "5b/5a", without the class itself counting as a
  // change. Another hour or class gives two changes, a new entry and a gone one. White space
  // around a value is ignored, so " B12\n" equals "B12".
  const struct {
    const char* name;
    Entries before, after;
    Changes want;
  } cases[] = {
      {"nothing changed", {kMath, kEnglish}, {kMath, kEnglish}, {}},
      {"reordered: no change", {kMath, kEnglish, kArt}, {kArt, kMath, kEnglish}, {}},
      {"new", {kMath}, {kEnglish, kMath}, {{Kind::kNew, kEnglish, {}}}},
      {"gone", {kMath, kEnglish}, {kEnglish}, {{Kind::kGone, kMath, {}}}},
      {"a new room is one change",
       {kEnglish, kMath},
       {kEnglish, mathA3},
       {{Kind::kChanged, mathA3, {{&F("room"), "B12", "A3"}}}}},
      {"a change of two fields",
       {kMath},
       {mathTwo},
       {{Kind::kChanged,
         mathTwo,
         {{&F("representative"), "Herr Kr\xC3\xBCger", "Frau Yilmaz"},
          {&F("room"), "B12", "A3"}}}}},
      {"a new subject in the same hour and class is a change",
       {kMath},
       {physics},
       {{Kind::kChanged, physics, {{&F("subject"), "Mathematik", "Physik"}}}}},
      {"another hour is another entry",
       {kMath},
       {With(kMath, "hour", "4")},
       {{Kind::kNew, With(kMath, "hour", "4"), {}}, {Kind::kGone, kMath, {}}}},
      {"classes compared as rooms compare them, in any order",
       {kMath, kArt},
       {With(kMath, "class", "07B"), With(With(kArt, "class", "5b/5a"), "room", "K2")},
       {{Kind::kChanged,
         With(With(kArt, "class", "5b/5a"), "room", "K2"),
         {{&F("room"), "K1", "K2"}}}}},
      {"another class is another entry",
       {kMath},
       {With(kMath, "class", "7c")},
       {{Kind::kNew, With(kMath, "class", "7c"), {}}, {Kind::kGone, kMath, {}}}},
      {"white space alone is no change",
       {kMath},
       {With(With(kMath, "room", " B12\n"), "note", "\t")},
       {}},
      {"the day became empty",
       {kMath, kNews},
       {},
       {{Kind::kGone, kMath, {}}, {Kind::kGone, kNews, {}}}},
      {"a first entry of the day", {}, {kNews}, {{Kind::kNew, kNews, {}}}},
      {"the news changed",
       {kNews, kMath},
       {With(kNews, "note", "Heute kein Sport."), kMath},
       {{Kind::kChanged,
         With(kNews, "note", "Heute kein Sport."),
         {{&F("note"), "Die 6. Stunde endet um 12:50 Uhr.", "Heute kein Sport."}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Diff(c.before, c.after), c.want) << c.name;
}

TEST(DiffTest, EntriesOfOneHourAndClassArePairedEqualFirstThenBySubject) {
  // Both share hour 2 and class 6c, so that key cannot tell them apart. When german alone moves to
  // A2, the equal music entries pair first and leave german to its new form. When both rooms
  // change, the subject decides, although the order is swapped.
  const Entry german = {"2", "6c", "", "", "Deutsch", "A1", ""};
  const Entry music = {"2", "6c", "", "", "Musik", "M1", ""};
  const struct {
    const char* name;
    Entries before, after;
    Changes want;
  } cases[] = {
      {"swapped: no change", {german, music}, {music, german}, {}},
      {"one of two moves",
       {german, music},
       {music, With(german, "room", "A2")},
       {{Kind::kChanged, With(german, "room", "A2"), {{&F("room"), "A1", "A2"}}}}},
      {"by subject before order",
       {german, music},
       {With(music, "room", "M2"), With(german, "room", "A2")},
       {{Kind::kChanged, With(music, "room", "M2"), {{&F("room"), "M1", "M2"}}},
        {Kind::kChanged, With(german, "room", "A2"), {{&F("room"), "A1", "A2"}}}}},
      {"the same entry twice, once gone", {german, german}, {german}, {{Kind::kGone, german, {}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Diff(c.before, c.after), c.want) << c.name;
}

TEST(DiffTest, HiddenFieldsDoNotCount) {
  // The result can be dereferenced because both names are keys in kFields.
  const FieldSet names = *FieldSet::FromKeys(std::vector<std::string>{"representative", "teacher"});
  const Entry other = With(With(kMath, "teacher", "Herr Lang"), "room", "A3");
  EXPECT_EQ(Diff(Entries{kMath}, Entries{With(kMath, "teacher", "Herr Lang")}, names), Changes{});
  // The teacher differs too, but the change lists the room alone; the entry reported still carries
  // the hidden value.
  EXPECT_EQ(Diff(Entries{kMath}, Entries{other}, names),
            (Changes{{Kind::kChanged, other, {{&F("room"), "B12", "A3"}}}}));
}

}  // namespace
}  // namespace plan
