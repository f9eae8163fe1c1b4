/*
 * Checks the plan's message from the entries to the JSON object, against text written out in full.
 * Block builds the list layout's lines for one entry independently of AppendEntryBlock, and the
 * tests join it with the two heading strings to get what Compose should return. Hide turns payload
 * keys into the FieldSet that leaves lines out. The last test carries single values on through
 * event::Render and event::ToJson, so a change in escaping, trimming or line breaks shows at the
 * stage where it happens.
 */
#include "plan/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "event/render.h"

namespace plan {
namespace {

using namespace std::string_literals;

// Written out rather than taken from kTodayHeading, so that a change to the constant makes these
// tests fail.
const std::string kToday = "<b>Vertretung - Heute</b>";
// The literal is split after \xA4 because a hex escape takes in every hex digit that follows, and
// the c of "chster" is one. The s suffix makes the first part a std::string, without which + would
// have two plain literals to add.
const std::string kNextDay = "<br><b>Vertretung - N\xC3\xA4"s + "chster Tag</b>";

// Puts the values in as they are, so a caller whose value needs escaping has to pass the escaped
// text. An empty value still gives its line: an empty note gives "<br>Hinweis: <b></b><br>", where
// the last break ends the entry.
std::string Block(const Entry& r) {
  return "<br>Stunde: <b>" + r.hour + "</b><br>Klasse: <b>" + r.schoolClass +
         "</b><br>Vertreter: <b>" + r.representative + "</b><br>Lehrer: <b>" + r.teacher +
         "</b><br>Fach: <b>" + r.subject + "</b><br>Raum: <b>" + r.room + "</b><br>Hinweis: <b>" +
         r.note + "</b><br>";
}

TEST(ComposeTest, BothDaysOneLineWithHeadingsAndEntryBlocks) {
  const Entries today = {{"3", "7b", "TZ", "RW", "Mathe", "B12", ""}};
  const Entries nextDay = {{"1", "9a", "PL", "KS", "Englisch", "A3", "Aufgaben im Buch"}};
  // Spelled out without Block, so that a mistake in that helper cannot hide here. The two breaks
  // in a row after the empty Hinweis are the end of today's entry and the break that opens the
  // next day's heading.
  const std::string want =
      "<b>Vertretung - Heute</b><br>Stunde: <b>3</b><br>Klasse: <b>7b</b><br>Vertreter: "
      "<b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: <b>Mathe</b><br>Raum: <b>B12</b><br>Hinweis: "
      "<b></b><br><br><b>Vertretung - N\xC3\xA4"
      "chster Tag</b><br>Stunde: <b>1</b><br>Klasse: <b>9a</b><br>Vertreter: <b>PL</b><br>Lehrer: "
      "<b>KS</b><br>Fach: <b>Englisch</b><br>Raum: <b>A3</b><br>Hinweis: <b>Aufgaben im "
      "Buch</b><br>";
  const std::string msg = Compose(today, nextDay);
  EXPECT_EQ(msg, want);
}

TEST(ComposeTest, SectionsOnlyForDaysWithEntries) {
  const Entry a = {"1", "5a", "X", "Y", "Kunst", "R1", "n"};
  const Entry b = {"2", "6b", "Z", "W", "Sport", "Halle", ""};
  // Differs from having no entry: a list holding one blank entry is not empty, so the heading and
  // all seven lines appear, while two empty lists give an empty message.
  const Entry empty;
  struct Case {
    const char* name;
    Entries today, nextDay;
    std::string want;
  } cases[] = {
      {"only today", {a}, {}, kToday + Block(a)},
      {"only the next day", {}, {a}, kNextDay + Block(a)},
      {"two entries of one day, in list order", {b, a}, {}, kToday + Block(b) + Block(a)},
      {"both days, two entries each",
       {a, b},
       {b, a},
       kToday + Block(a) + Block(b) + kNextDay + Block(b) + Block(a)},
      {"all fields empty",
       {empty},
       {},
       kToday + "<br>Stunde: <b></b><br>Klasse: <b></b><br>Vertreter: <b></b><br>Lehrer: "
                "<b></b><br>Fach: <b></b><br>Raum: <b></b><br>Hinweis: <b></b><br>"},
      {"no entries at all", {}, {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compose(c.today, c.nextDay), c.want) << c.name;
  }
}

// One pass means that the & of a reference just written is not escaped again: "<" becomes "&lt;"
// and not "&amp;lt;". A value that already reads "&#39;" gets only its & replaced and becomes
// "&amp;#39;". Control characters pass unchanged; the s suffix keeps the text after the NUL in
// that case.
TEST(ComposeTest, EscapesValuesInOnePass) {
  struct Case {
    std::string value, want;
  } cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"&amp;", "&amp;amp;"},
      {"&#39;", "&amp;#39;"},
      {"<>\"'&", "&lt;&gt;&#34;&#39;&amp;"},
      {"\"Buch\" 'S. 4'", "&#34;Buch&#34; &#39;S. 4&#39;"},
      {"a\nb\r\n\tc\0d"s, "a\nb\r\n\tc\0d"s},
      {"N\xC3\xA4he", "N\xC3\xA4he"},
      {"</b><br>", "&lt;/b&gt;&lt;br&gt;"},
  };
  for (const auto& c : cases) {
    // The value in every field, so each line's escaping is seen.
    const Entry in = {c.value, c.value, c.value, c.value, c.value, c.value, c.value};
    // Block does not escape, so it is given the text that each value should have turned into.
    const Entry escaped = {c.want, c.want, c.want, c.want, c.want, c.want, c.want};
    EXPECT_EQ(Compose(Entries{in}, Entries{in}),
              kToday + Block(escaped) + kNextDay + Block(escaped))
        << c.value;
  }
}

// The result is dereferenced unchecked, so every key has to be a field's exact key. One unknown
// key leaves no set to dereference.
FieldSet Hide(std::vector<std::string> keys) { return *FieldSet::FromKeys(keys); }

// Keys match exactly, case included, and one bad key refuses the whole set: "room" with "rooms"
// gives none. A repeated key counts once.
TEST(FieldSetTest, FromPayloadKeys) {
  const struct {
    std::vector<std::string> keys;
    bool valid;
    std::vector<std::string_view> has;
  } cases[] = {
      {{}, true, {}},
      {{"teacher", "representative"}, true, {"representative", "teacher"}},
      {{"note", "note"}, true, {"note"}},
      {{"hour", "class", "representative", "teacher", "subject", "room", "note"},
       true,
       {"hour", "class", "representative", "teacher", "subject", "room", "note"}},
      {{"Teacher"}, false, {}},
      {{"room", "rooms"}, false, {}},
      {{""}, false, {}},
  };
  for (const auto& c : cases) {
    const auto set = FieldSet::FromKeys(c.keys);
    ASSERT_EQ(set.has_value(), c.valid) << testing::PrintToString(c.keys);
    if (!set) continue;
    std::vector<std::string_view> has;
    // Collecting in kFields order makes the result independent of the payload's order: teacher,
    // representative comes back as representative, teacher.
    for (const Field& field : kFields) {
      if (set->Has(field)) has.push_back(field.key);
    }
    EXPECT_EQ(has, c.has);
    EXPECT_EQ(set->Empty(), c.has.empty());
  }
}

// Hiding every field still leaves the heading and the closing "<br>" of each entry, since a
// section depends on its list having entries and not on visible lines.
TEST(ComposeTest, HiddenFieldsLeaveOutTheirLines) {
  const Entry a = {"1", "5a", "X", "Y", "Kunst", "R1", "n"};
  const struct {
    const char* name;
    FieldSet hidden;
    std::string block;
  } cases[] = {
      {"nothing hidden: the default", {}, Block(a)},
      {"names hidden", Hide({"representative", "teacher"}),
       "<br>Stunde: <b>1</b><br>Klasse: <b>5a</b><br>Fach: <b>Kunst</b><br>Raum: <b>R1</b><br>"
       "Hinweis: <b>n</b><br>"},
      {"first and last hidden", Hide({"hour", "note"}),
       "<br>Klasse: <b>5a</b><br>Vertreter: <b>X</b><br>Lehrer: <b>Y</b><br>Fach: <b>Kunst</b>"
       "<br>Raum: <b>R1</b><br>"},
      {"everything hidden",
       Hide({"hour", "class", "representative", "teacher", "subject", "room", "note"}), "<br>"},
  };
  for (const auto& c : cases) {
    // The same entry stands in both sections, so the hidden set is seen to apply to each.
    EXPECT_EQ(Compose(Entries{a}, Entries{a}, c.hidden), kToday + c.block + kNextDay + c.block)
        << c.name;
    EXPECT_EQ(ComposeContent(Entries{a}, {}, {c.hidden, Layout::kList}),
              event::Render(kToday + c.block))
        << c.name;
  }
}

// A value goes through composition, the render step and the JSON form as the run sends it.
TEST(ComposeAndRenderTest, ValuesInEveryForm) {
  struct Case {
    const char* name;
    std::string value;
    std::string formatted, body;          // the value's part of formatted_body and of body
    std::string formattedJson, bodyJson;  // the same parts in the JSON object
  } cases[] = {
      {"spaces at the ends", " 3 ", " 3 ", "3", " 3 ", "3"},
      {"spaces inside", "a  b", "a  b", "a  b", "a  b", "a  b"},
      {"only spaces", "   ", "   ", "", "   ", ""},
      {"empty", "", "", "", "", ""},
      {"LF", "a\nb", "a<br>b", "a\nb", R"(a\u003cbr\u003eb)", R"(a\nb)"},
      {"LF at both ends", "\na\n", "<br>a<br>", "a", R"(\u003cbr\u003ea\u003cbr\u003e)", "a"},
      {"CR LF", "a\r\nb", "a\r<br>b", "a\nb", R"(a\r\u003cbr\u003eb)", R"(a\nb)"},
      {"lone CR", "a\rb", "a\rb", "ab", R"(a\rb)", "ab"},
      {"tab inside", "a\tb", "a\tb", "a    b", R"(a\tb)", "a    b"},
      {"tab at an end", "\ta", "\ta", "a", R"(\ta)", "a"},
      {"NUL", "a\0b"s, "a\0b"s, "ab", R"(a\u0000b)", "ab"},
      {"ampersand", "Buch & Heft", "Buch &amp; Heft", "Buch & Heft", R"(Buch \u0026amp; Heft)",
       R"(Buch \u0026 Heft)"},
      {"less-than and greater-than", "a<b>c", "a&lt;b&gt;c", "a<b>c", R"(a\u0026lt;b\u0026gt;c)",
       R"(a\u003cb\u003ec)"},
      {"quotes", "\"x\" 'y'", "&#34;x&#34; &#39;y&#39;", "\"x\" 'y'",
       R"(\u0026#34;x\u0026#34; \u0026#39;y\u0026#39;)", R"(\"x\" 'y')"},
      {"a literal &amp;", "&amp;", "&amp;amp;", "&amp;", R"(\u0026amp;amp;)", R"(\u0026amp;)"},
      {"non-ASCII", "N\xC3\xA4he", "N\xC3\xA4he", "N\xC3\xA4he", "N\xC3\xA4he", "N\xC3\xA4he"},
  };
  const std::string restHtml =
      "</b><br>Klasse: <b>7b</b><br>Vertreter: <b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: "
      "<b>Mathe</b><br>Raum: <b>B12</b><br>Hinweis: <b></b><br>";
  // In the plain body bold turns into ** and a break into a newline. The entry's last break is
  // dropped at the end of the text, and the empty note leaves "****".
  const std::string restBody =
      "**\nKlasse: **7b**\nVertreter: **TZ**\nLehrer: **RW**\nFach: **Mathe**\nRaum: "
      "**B12**\nHinweis: ****";
  // Runs from the hour's value in body to the hour's value in formatted_body, so the expected
  // object is built by putting bodyJson before this piece and formattedJson after it.
  const std::string restBodyJson =
      R"(**\nKlasse: **7b**\nVertreter: **TZ**\nLehrer: **RW**\nFach: **Mathe**\nRaum: )"
      R"(**B12**\nHinweis: ****","format":"org.matrix.custom.html","formatted_body":)"
      R"("\u003cb\u003eVertretung - Heute\u003c/b\u003e\u003cbr\u003eStunde: \u003cb\u003e)";
  const std::string restHtmlJson =
      R"(\u003c/b\u003e\u003cbr\u003eKlasse: \u003cb\u003e7b\u003c/b\u003e\u003cbr\u003e)"
      R"(Vertreter: \u003cb\u003eTZ\u003c/b\u003e\u003cbr\u003eLehrer: \u003cb\u003eRW)"
      R"(\u003c/b\u003e\u003cbr\u003eFach: \u003cb\u003eMathe\u003c/b\u003e\u003cbr\u003e)"
      R"(Raum: \u003cb\u003eB12\u003c/b\u003e\u003cbr\u003eHinweis: \u003cb\u003e\u003c/b)"
      R"(\u003e\u003cbr\u003e"})";
  for (const auto& c : cases) {
    // Only the hour varies, so whatever follows it is the same for each case.
    const Entry r = {c.value, "7b", "TZ", "RW", "Mathe", "B12", ""};
    const event::MessageContent content = event::Render(Compose(Entries{r}, {}));
    EXPECT_EQ(content.formattedBody, kToday + "<br>Stunde: <b>" + c.formatted + restHtml) << c.name;
    EXPECT_EQ(content.body, "**Vertretung - Heute**\nStunde: **" + c.body + restBody) << c.name;
    EXPECT_EQ(content.format, "org.matrix.custom.html") << c.name;
    EXPECT_EQ(event::ToJson(content),
              R"({"msgtype":"m.text","body":"**Vertretung - Heute**\nStunde: **)" + c.bodyJson +
                  restBodyJson + c.formattedJson + restHtmlJson)
        << c.name;
  }
}

}  // namespace
}  // namespace plan
