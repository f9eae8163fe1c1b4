/*
 * Checks the exact bytes of the composed message: one full example written out by hand, the choice
 * and order of sections, and the escaping of values. The table tests build their expected text
 * from the two headings and Block, which repeat the wording instead of sharing the constants of
 * the code under test. A changed label or break therefore fails here and has to be changed in both
 * places.
 */
#include "matrix-bot/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace matrixbot {
namespace {

using namespace std::string_literals;

const std::string kToday = "<b>Vertretung - Heute</b>";
// The s suffix makes the first part a std::string, so that + can join the rest; the split keeps
// the c out of the hex escape.
const std::string kNextDay = "<br><b>Vertretung - N\xC3\xA4"s + "chster Tag</b>";

// Puts the values in as they are, without escaping, so a caller whose values hold special
// characters must pass them already escaped.
std::string Block(const Representation& r) {
  return "<br>Stunde: <b>" + r.Hour + "</b><br>Klasse: <b>" + r.Class + "</b><br>Vertreter: <b>" +
         r.Representative + "</b><br>Lehrer: <b>" + r.Teacher + "</b><br>Fach: <b>" + r.Subject +
         "</b><br>Raum: <b>" + r.Room + "</b><br>Hinweis: <b>" + r.Note + "</b><br>";
}

TEST(ComposeMessageTest, BothDaysWorkedExample) {
  const Representations today = {{"3", "7b", "TZ", "RW", "Mathe", "B12", ""}};
  const Representations nextDay = {{"1", "9a", "PL", "KS", "Englisch", "A3", "Aufgaben im Buch"}};
  const std::string want =
      "<b>Vertretung - Heute</b><br>Stunde: <b>3</b><br>Klasse: <b>7b</b><br>Vertreter: "
      "<b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: <b>Mathe</b><br>Raum: <b>B12</b><br>Hinweis: "
      "<b></b><br><br><b>Vertretung - N\xC3\xA4"
      "chster Tag</b><br>Stunde: <b>1</b><br>Klasse: <b>9a</b><br>Vertreter: <b>PL</b><br>Lehrer: "
      "<b>KS</b><br>Fach: <b>Englisch</b><br>Raum: <b>A3</b><br>Hinweis: <b>Aufgaben im "
      "Buch</b><br>";
  const std::string msg = ComposeMessage(today, nextDay);
  EXPECT_EQ(msg, want);
  // Headings 25 + 37, two blocks of 137 fixed bytes, and values of 15 and 33 bytes: 62 + 274 + 48
  // = 384. The umlaut counts as two bytes.
  EXPECT_EQ(msg.size(), 384u);
}

TEST(ComposeMessageTest, SectionsOnlyForDaysWithEntries) {
  const Representation a = {"1", "5a", "X", "Y", "Kunst", "R1", "n"};
  const Representation b = {"2", "6b", "Z", "W", "Sport", "Halle", ""};
  const Representation empty;
  // An entry whose fields are all empty still yields its heading and seven lines, whereas a day
  // with no entries yields nothing, not even a heading.
  struct Case {
    const char* name;
    Representations today, nextDay;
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
    EXPECT_EQ(ComposeMessage(c.today, c.nextDay), c.want) << c.name;
  }
}

TEST(ComposeMessageTest, EscapesValuesInOnePass) {
  // A reference already in the value has its ampersand escaped again, so the reader sees it as
  // typed. Control characters, a NUL byte and UTF-8 text pass unchanged; the s suffix keeps the
  // NUL from ending the literal early.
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
    const Representation in = {c.value, c.value, c.value, c.value, c.value, c.value, c.value};
    // Block does not escape, so the expected block is built from the wanted text.
    const Representation escaped = {c.want, c.want, c.want, c.want, c.want, c.want, c.want};
    EXPECT_EQ(ComposeMessage({in}, {in}), kToday + Block(escaped) + kNextDay + Block(escaped))
        << c.value;
  }
}

}  // namespace
}  // namespace matrixbot
