/*
 * Compares single lines, whole messages and the size limit of the alert with expected values. The
 * first two tests are tables of exact texts, which fix wording, order and separators. The last
 * fills both days with far more lines than fit and works out from the result that the budget was
 * kept and also used up. F and kMath supply the fields and the entry that the tests share.
 */
#include "plan/alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plan {
namespace {

using namespace std::string_literals;
using Kind = Change::Kind;

// Returns a reference into kFields, not a copy, because the code under test finds a field's index
// from its address. An unknown key is a mistake in the test itself and aborts.
const Field& F(std::string_view key) {
  for (const Field& field : kFields) {
    if (field.key == key) return field;
  }
  std::abort();
}

// Teacher and note are empty, so they must not appear in the lines expected for this entry.
const Entry kMath = {"3", "7b", "Herr Kr\xC3\xBCger", "", "Mathematik", "B12", ""};

TEST(AlertTest, ALineAChange) {
  // The result is dereferenced unchecked, so both keys have to be known ones.
  const FieldSet names = *FieldSet::FromKeys(std::vector<std::string>{"representative", "teacher"});
  const Entry full = {"3", "7b", "Herr Kr\xC3\xBCger", "Frau Roth", "Mathematik", "B12", "Heft"};
  // In the changed rows the old and new values are written by hand. The line takes only hour,
  // class and subject from the entry, so kMath can keep the room B12 although the change ends at
  // A3.
  const struct {
    const char* name;
    Change change;
    FieldSet hidden;
    std::string want;
  } cases[] = {
      {"new",
       {Kind::kNew, kMath, {}},
       {},
       "Neu: 3. Stunde, 7b, Mathematik, Raum B12 \xE2\x80\x93 Vertretung: Herr Kr\xC3\xBCger"},
      {"new with every field",
       {Kind::kNew, full, {}},
       {},
       "Neu: 3. Stunde, 7b, Mathematik, Raum B12 \xE2\x80\x93 Vertretung: Herr Kr\xC3\xBCger, "
       "Lehrer: Frau Roth, Hinweis: Heft"},
      {"names hidden",
       {Kind::kNew, full, {}},
       names,
       "Neu: 3. Stunde, 7b, Mathematik, Raum B12 \xE2\x80\x93 Hinweis: Heft"},
      {"changed room",
       {Kind::kChanged, kMath, {{&F("room"), "B12", "A3"}}},
       {},
       "Ge\xC3\xA4ndert: 3. Stunde, 7b, Mathematik: Raum B12 \xE2\x86\x92 A3"},
      {"changed subject and a value that was empty",
       {Kind::kChanged, kMath, {{&F("subject"), "Deutsch", "Mathematik"}, {&F("note"), "", "x"}}},
       {},
       "Ge\xC3\xA4ndert: 3. Stunde, 7b: Fach Deutsch \xE2\x86\x92 Mathematik, Hinweis \xE2\x80\x93 "
       "\xE2\x86\x92 x"},
      {"gone",
       {Kind::kGone, kMath, {}},
       {},
       "Nicht mehr im Plan: 3. Stunde, 7b, Mathematik, Raum B12 \xE2\x80\x93 Vertretung: Herr "
       "Kr\xC3\xBCger"},
      {"hour as written when it ends in no digit",
       {Kind::kGone, {"3.-4. Std", "", "", "", "", "", ""}, {}},
       {},
       "Nicht mehr im Plan: 3.-4. Std"},
      {"news",
       {Kind::kNew, {"", "", "", "", "", "", "Heute\nkein Sport."}, {}},
       {},
       "Neu: Hinweis: Heute kein Sport."},
      {"a long value shortened",
       {Kind::kNew, {"1", "", "", "", "", "", std::string(100, 'x')}, {}},
       {},
       "Neu: 1. Stunde \xE2\x80\x93 Hinweis: " + std::string(80, 'x') + "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertLine(c.change, c.hidden), c.want) << c.name;
}

TEST(AlertTest, HeadingsPerDayPlainBodyAndHtml) {
  // The "&" in the second subject tells the two bodies apart: it is "&amp;" in the HTML and
  // unchanged in the plain text.
  const Changes today = {{Kind::kChanged, kMath, {{&F("room"), "B12", "A3"}}},
                         {Kind::kGone, {"5", "9a", "", "", "Sport & Spiel", "", ""}, {}}};
  const Changes nextDay = {{Kind::kNew, {"1", "5a", "", "", "Kunst", "", ""}, {}}};
  // The second row leaves today empty, so the heading of the next day must open the message
  // without the blank line it has in the first row.
  const struct {
    const char* name;
    Changes today, nextDay;
    std::optional<event::MessageContent> want;
  } cases[] = {
      {"both days", today, nextDay,
       event::MessageContent{
           "m.text",
           "\xC3\x84nderung im Vertretungsplan (heute)\n"
           "Ge\xC3\xA4ndert: 3. Stunde, 7b, Mathematik: Raum B12 \xE2\x86\x92 A3\n"
           "Nicht mehr im Plan: 5. Stunde, 9a, Sport & Spiel\n\n"
           "\xC3\x84nderung im Vertretungsplan (n\xC3\xA4"
           "chster Schultag)\n"
           "Neu: 1. Stunde, 5a, Kunst",
           "org.matrix.custom.html",
           "<b>\xC3\x84nderung im Vertretungsplan (heute)</b>"
           "<br><b>Ge\xC3\xA4ndert:</b> 3. Stunde, 7b, Mathematik: Raum B12 \xE2\x86\x92 A3"
           "<br><b>Nicht mehr im Plan:</b> 5. Stunde, 9a, Sport &amp; Spiel"
           "<br><br><b>\xC3\x84nderung im Vertretungsplan (n\xC3\xA4"
           "chster Schultag)</b>"
           "<br><b>Neu:</b> 1. Stunde, 5a, Kunst"}},
      {"the other day changed only",
       {},
       nextDay,
       event::MessageContent{"m.text",
                             "\xC3\x84nderung im Vertretungsplan (n\xC3\xA4"
                             "chster Schultag)\nNeu: 1. Stunde, 5a, Kunst",
                             "org.matrix.custom.html",
                             "<b>\xC3\x84nderung im Vertretungsplan (n\xC3\xA4"
                             "chster Schultag)</b><br><b>Neu:</b> 1. Stunde, 5a, Kunst"}},
      {"nothing changed", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeAlert(c.today, c.nextDay), c.want) << c.name;
}

TEST(AlertTest, BoundedInSize) {
  // The list is used for both days, which makes 600 lines. The "<&>" in each note grows when it is
  // escaped for HTML, so a size taken from the plain text alone would come out too small.
  Changes many;
  for (int i = 0; i < 300; ++i) {
    Entry e = kMath;
    e.hour = std::to_string(i);
    e.note = std::string(60, 'n') + "<&>";
    many.push_back({Kind::kNew, e, {}});
  }
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const size_t budget : {size_t{2000}, size_t{9000}, kAlertBudget}) {
    SCOPED_TRACE(budget);
    const auto alert = ComposeAlert(many, many, {}, budget);
    ASSERT_TRUE(alert.has_value());
    EXPECT_LE(event::CanonicalSize(*alert), budget);
    // Every line shown is a whole line, and the last counts those left out.
    size_t shown = 0;
    // The first line of a day follows its heading and so has a line break before it too. Counting
    // this mark therefore counts the lines shown, and neither headings nor the closing count match
    // it.
    for (size_t at = alert->body.find("\nNeu: "); at != std::string::npos;
         at = alert->body.find("\nNeu: ", at + 1)) {
      ++shown;
    }
    // Below 600 there has to be a closing count, and above 0 the budget was large enough for a
    // heading with a line.
    ASSERT_LT(shown, 600u);
    ASSERT_GT(shown, 0u);
    const std::string last =
        ellipsis + " und " + std::to_string(600 - shown) + " weitere " + "\xC3\x84nderungen";
    EXPECT_TRUE(alert->body.ends_with("\n" + last)) << alert->body.substr(alert->body.size() - 80);
    EXPECT_TRUE(alert->formattedBody.ends_with("<br>" + last));
    // One line more would not have fitted with the count.
    ASSERT_LT(shown, 299u);
    const auto tailBytes = [&](size_t n) {
      // The 6 is four bytes for "<br>" and two for the escaped line break. The text itself stands
      // once in each body, hence the factor 2.
      return 6 + 2 * (ellipsis + " und " + std::to_string(n) + " weitere \xC3\x84nderungen").size();
    };
    // Both alerts have the same frame, heading and line of many[0], so the difference is the one
    // line that was refused.
    const size_t lineBytes = event::CanonicalSize(*ComposeAlert({many[shown], many[0]}, {})) -
                             event::CanonicalSize(*ComposeAlert({many[0]}, {}));
    // Takes the old count off, then adds the refused line and the count that would follow it. With
    // fewer than 299 lines shown that count is still above 300 and has three digits, like the 600
    // that ComposeAlert reserves for.
    EXPECT_GT(event::CanonicalSize(*alert) - tailBytes(600 - shown) + lineBytes +
                  tailBytes(600 - shown - 1),
              budget);
  }
  // Everything fits: no count line; one left out: the singular.
  const Changes two(many.begin(), many.begin() + 2);
  const auto whole = ComposeAlert(two, {});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->body.find(ellipsis + " und"), std::string::npos);
  // The exact size of the full alert is the smallest budget that holds both lines. One byte less
  // drops the second, and the first still fits because the count line is shorter than the line it
  // replaces.
  const size_t fits = event::CanonicalSize(*whole);
  const auto cut = ComposeAlert(two, {}, {}, fits - 1);
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->body.ends_with("\n" + ellipsis + " und 1 weitere \xC3\x84nderung")) << cut->body;
  EXPECT_LE(event::CanonicalSize(*cut), fits - 1);
}

}  // namespace
}  // namespace plan
