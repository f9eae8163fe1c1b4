/*
 * Checks how class fields are split, which patterns they match, how a list is filtered and what
 * the message for an empty day says. The tables hold pairs that differ in one detail, such as
 * case, a leading zero or a second class, so that a failing row points to the rule it breaks.
 */
#include "plan/classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plan {
namespace {

using Names = std::vector<std::string>;

TEST(ClassNamesTest, SplitsAndNormalises) {
  // Fields made only of separators give no names, not empty ones. A zero before a letter stays,
  // since only zeros before a digit are dropped.
  const struct {
    const char* field;
    Names want;
  } cases[] = {
      {"7b", {"7b"}},
      {"9c, 9d", {"9c", "9d"}},
      {"8a/8b", {"8a", "8b"}},
      {"5a 5b\t5c", {"5a", "5b", "5c"}},
      {" ,/ 6A ,, /6b/ ", {"6a", "6b"}},
      {"07b", {"7b"}},
      {"007B", {"7b"}},
      {"0a", {"0a"}},
      {"0", {"0"}},
      {"10a, Q1", {"10a", "q1"}},
      {"", {}},
      {" , / ", {}},
      {"\xC3\x84G", {"\xC3\x84g"}},  // only ASCII letters change case
  };
  for (const auto& c : cases) EXPECT_EQ(ClassNames(c.field), c.want) << c.field;
}

TEST(ClassMatchTest, AnEntryGoesToEveryRoomWhoseClassesMatchAnyOfItsClasses) {
  // The rows refer to these lists without copying them, so they are declared before the table. The
  // last list has zeros in the patterns themselves, which must match fields with and without them.
  const Names r5a = {"5a"}, r9 = {"9*"}, upper = {"Q1", "Q2", "EF"}, padded = {"05a", "010*"};
  const struct {
    const char* field;
    const Names& patterns;
    bool want;
  } cases[] = {
      {"5a", r5a, true},     {"5A", r5a, true},    {"05a", r5a, true},   {"5a, 6b", r5a, true},
      {"6b/5a", r5a, true},  {"5b", r5a, false},   {"5", r5a, false},    {"5ab", r5a, false},
      {"15a", r5a, false},   {"9c", r9, true},     {"8a, 9d", r9, true}, {"9", r9, true},
      {"09c", r9, true},     {"19c", r9, false},   {"8a/8b", r9, false}, {"q1", upper, true},
      {"ef", upper, true},   {"Q3", upper, false}, {"5a", padded, true}, {"10c", padded, true},
      {"1c", padded, false}, {"", r9, false},    // no class: only the whole plan's room
      {" ", upper, false},   {"7b", r9, false},  // a class no room has
  };
  for (const auto& c : cases) {
    // The label prints the first pattern only, so a row's list must not be empty.
    EXPECT_EQ(MatchesClasses(c.field, c.patterns), c.want) << c.field << " " << c.patterns[0];
  }
}

TEST(ClassMatchTest, EntriesForARoomInListOrder) {
  // The second value of an entry is its class field. The third entry has none and is in no
  // expected result, while the fourth reaches "9*" through the second of its two classes.
  const Entries list = {{"1", "9a", "", "", "", "", ""},
                        {"2", "5a", "", "", "", "", ""},
                        {"3", "", "", "", "", "", "Nachricht zum Tag"},
                        {"4", "8b, 9c", "", "", "", "", ""},
                        {"5", "10a", "", "", "", "", ""}};
  const Names r9 = {"9*"}, none = {"7*"}, both = {"5a", "9*"};
  EXPECT_EQ(EntriesForClasses(list, r9), (Entries{list[0], list[3]}));
  // The result follows the order of the list, not that of the patterns.
  EXPECT_EQ(EntriesForClasses(list, both), (Entries{list[0], list[1], list[3]}));
  EXPECT_EQ(EntriesForClasses(list, none), Entries{});
}

TEST(NoEntriesTodayTest, NamesTheRoomsClassesAsConfigured) {
  // The names appear as configured: "Q1" keeps its capital and "9*" its star. Where nothing needs
  // escaping the format and HTML body are empty; the last row has both, and only its HTML is
  // escaped.
  const struct {
    Names classes;
    event::MessageContent want;
  } cases[] = {
      {{"5a"}, {"m.text", "Heute keine Vertretungen f\xC3\xBCr 5a.", "", ""}},
      {{"Q1", "Q2", "EF"}, {"m.text", "Heute keine Vertretungen f\xC3\xBCr Q1, Q2, EF.", "", ""}},
      {{"9*"}, {"m.text", "Heute keine Vertretungen f\xC3\xBCr 9*.", "", ""}},
      {{"<5&a>"},
       {"m.text", "Heute keine Vertretungen f\xC3\xBCr <5&a>.", "org.matrix.custom.html",
        "Heute keine Vertretungen f\xC3\xBCr &lt;5&amp;a&gt;."}},
  };
  for (const auto& c : cases) EXPECT_EQ(NoEntriesTodayMessage(c.classes), c.want);
}

}  // namespace
}  // namespace plan
