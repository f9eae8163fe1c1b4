/*
 * Checks the rendering of whole messages against literal bodies and JSON, and then uses that
 * rendering to check messages put together from pieces. The tables run through EXPECT macros, so a
 * failing row does not stop the later ones, and the streamed name or text tells which row it was.
 * Each test builds its own input, so their order does not matter.
 */
#include "event/render.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html/whitespace.h"

namespace event {
namespace {

using namespace std::string_literals;

TEST(RenderTest, OneDayWithOneEntryToContentAndJson) {
  const std::string msg =
      "<b>Vertretung - Heute</b><br>Stunde: <b>3</b><br>Klasse: <b>7b</b><br>Vertreter: "
      "<b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: <b>Mathe</b><br>Raum: <b>B12</b><br>Hinweis: "
      "<b>Buch &amp; Heft</b><br>";
  // The break that ends msg leaves no LF here, since the body's ends are trimmed, and the entity
  // has become a plain &.
  const std::string body =
      "**Vertretung - Heute**\nStunde: **3**\nKlasse: **7b**\nVertreter: **TZ**\nLehrer: "
      "**RW**\nFach: **Mathe**\nRaum: **B12**\nHinweis: **Buch & Heft**";
  const std::string json =
      R"({"msgtype":"m.text","body":"**Vertretung - Heute**\nStunde: **3**\nKlasse: **7b**\n)"
      R"(Vertreter: **TZ**\nLehrer: **RW**\nFach: **Mathe**\nRaum: **B12**\nHinweis: **Buch )"
      R"(\u0026 Heft**","format":"org.matrix.custom.html","formatted_body":"\u003cb\u003e)"
      R"(Vertretung - Heute\u003c/b\u003e\u003cbr\u003eStunde: \u003cb\u003e3\u003c/b\u003e)"
      R"(\u003cbr\u003eKlasse: \u003cb\u003e7b\u003c/b\u003e\u003cbr\u003eVertreter: )"
      R"(\u003cb\u003eTZ\u003c/b\u003e\u003cbr\u003eLehrer: \u003cb\u003eRW\u003c/b\u003e)"
      R"(\u003cbr\u003eFach: \u003cb\u003eMathe\u003c/b\u003e\u003cbr\u003eRaum: \u003cb)"
      R"(\u003eB12\u003c/b\u003e\u003cbr\u003eHinweis: \u003cb\u003eBuch \u0026amp; Heft)"
      R"(\u003c/b\u003e\u003cbr\u003e"})";

  const MessageContent content = Render(msg);
  EXPECT_EQ(content.msgType, "m.text");
  EXPECT_EQ(content.body, body);
  EXPECT_EQ(content.format, "org.matrix.custom.html");
  // The HTML comes back unchanged because msg has no LF to turn into a break.
  EXPECT_EQ(content.formattedBody, msg);
  EXPECT_EQ(ToJson(content), json);
}

// The rows give the message, then the expected body, format and HTML. In the row with CR and tab
// just the LF is replaced in the HTML; in the body the CR is gone and the tab has become four
// spaces.
TEST(RenderTest, Cases) {
  struct Case {
    const char* name;
    std::string msg;
    std::string body, format, formattedBody;
  } cases[] = {
      {"empty: the body alone", "", "", "", ""},
      {"plain text equal to the HTML: no format", "Nur Text", "Nur Text", "", ""},
      {"LF becomes <br>", "a\nb", "a\nb", "org.matrix.custom.html", "a<br>b"},
      {"only LFs: the body is empty but written", "\n\n", "", "org.matrix.custom.html", "<br><br>"},
      {"CR and tab stay in the HTML", "a\r\n\tb", "a\n    b", "org.matrix.custom.html",
       "a\r<br>\tb"},
      {"markup", "<b>x</b>", "**x**", "org.matrix.custom.html", "<b>x</b>"},
  };
  for (const Case& c : cases) {
    const MessageContent content = Render(c.msg);
    // The type is the same in every row, even for the empty message.
    EXPECT_EQ(content.msgType, "m.text") << c.name;
    EXPECT_EQ(content.body, c.body) << c.name;
    EXPECT_EQ(content.format, c.format) << c.name;
    EXPECT_EQ(content.formattedBody, c.formattedBody) << c.name;
  }
}

TEST(RenderTest, SectionsInTheBody) {
  // The literal is split after \xA4 because a hex escape takes in every hex digit that follows,
  // and the next letter, c, is one. The s suffix makes the first part a std::string, so that + can
  // join the two.
  const std::string nextDay = "<br><b>Vertretung - N\xC3\xA4"s + "chster Tag</b>";
  // Begins and ends with a break, so two entries in a row meet in two breaks, which is the one
  // empty line in the body. The empty bold text at the end becomes four asterisks.
  const std::string entry =
      "<br>Stunde: <b>1</b><br>Klasse: <b>9a</b><br>Vertreter: <b>PL</b><br>Lehrer: "
      "<b>KS</b><br>Fach: <b>Englisch</b><br>Raum: <b>A3</b><br>Hinweis: <b></b><br>";
  const std::string entryBody =
      "Stunde: **1**\nKlasse: **9a**\nVertreter: **PL**\nLehrer: **KS**\nFach: "
      "**Englisch**\nRaum: **A3**\nHinweis: ****";
  const std::string nextDayBody = "**Vertretung - N\xC3\xA4"s + "chster Tag**";
  struct Case {
    const char* name;
    std::string msg, body;
  } cases[] = {
      {"only the next day: no leading LF", nextDay + entry, nextDayBody + "\n" + entryBody},
      {"two entries: one empty line between", nextDay + entry + entry,
       nextDayBody + "\n" + entryBody + "\n\n" + entryBody},
      {"both days: one empty line before the next day",
       "<b>Vertretung - Heute</b>" + entry + nextDay + entry,
       "**Vertretung - Heute**\n" + entryBody + "\n\n" + nextDayBody + "\n" + entryBody},
  };
  // Trimming touches the body alone: the HTML keeps the break that nextDay begins with, even at
  // the very start of the message.
  for (const Case& c : cases) {
    const MessageContent content = Render(c.msg);
    EXPECT_EQ(content.body, c.body) << c.name;
    EXPECT_EQ(content.formattedBody, c.msg) << c.name;
    EXPECT_EQ(content.format, "org.matrix.custom.html") << c.name;
  }
}

TEST(ToJsonTest, LeavesOutEmptyOptionalMembers) {
  // The values are msgtype, body, format and formatted_body, in this order. An empty body is still
  // written.
  EXPECT_EQ(ToJson({"m.text", "", "", ""}), R"({"msgtype":"m.text","body":""})");
  EXPECT_EQ(ToJson({"m.text", "a<b", "", ""}), R"({"msgtype":"m.text","body":"a\u003cb"})");
  // An empty msgtype is left out like the other optional members, and the format is written as
  // given, whatever it says.
  EXPECT_EQ(ToJson({"", "b", "f", "h"}), R"({"body":"b","format":"f","formatted_body":"h"})");
}

}  // namespace
}  // namespace event

namespace event {
namespace {

// A message put together from pieces is what rendering it whole gives, and the size found from
// the pieces is its canonical size, whatever the trimming of the body's ends takes.
TEST(MessagePiecesTest, SizeFromThePiecesIsTheCanonicalSize) {
  // Gets HTML alone and derives the plain text from it, while given, below, is handed both texts.
  MessagePieces markup;
  const std::string_view own[] = {"<b>H</b>", "<br>a <b> x\xC2\xA0</b><br>", "<br>\t<b>\"\\</b>",
                                  "<br><b>\xE3\x80\x80</b><br><br>", "<b>&amp;\x01</b>"};
  for (std::string_view piece : own) markup.Add(piece);
  // Pieces whose plain text is given: white space at either end, a piece of white space alone,
  // line separators and bytes outside UTF-8.
  MessagePieces given;
  // As many entries as own has, since the same runs index both arrays.
  const std::pair<std::string_view, std::string_view> texts[] = {{"<table>", "\n\n \xE2\x80\xA8"},
                                                                 {"<tr>\xFF</tr>", "\n\xFF x"},
                                                                 {"<tr></tr>", "\t\n"},
                                                                 {"<br>T", "\n\nT \xC2\x85"},
                                                                 {"<i>&lt;</i>", "<"}};
  for (const auto& [html, plain] : texts) given.Add(html, plain);
  using Run = MessagePieces::Run;
  // All the pieces, single ones, runs out of order, an empty run between two others, and one piece
  // used twice.
  const std::initializer_list<Run> runs[] = {
      {{0, 5}},         {{1, 2}}, {{3, 4}}, {{0, 1}, {3, 4}, {1, 3}}, {{2, 3}, {}, {0, 1}},
      {{4, 5}, {4, 5}},
  };
  for (const auto& r : runs) {
    std::string html, plain;
    for (const Run& run : r) {
      for (size_t i = run.begin; i < run.end; ++i) html += own[i];
    }
    const MessagePieces::Sized fromMarkup = markup.RenderSized(r);
    // The expected content comes from rendering the joined HTML in one go, and the expected size
    // from measuring the finished texts.
    EXPECT_EQ(fromMarkup.content, Render(html)) << html;
    EXPECT_EQ(fromMarkup.size, CanonicalSize(fromMarkup.content)) << html;

    // The string is used again for the second set; plain has not been filled yet.
    html.clear();
    for (const Run& run : r) {
      for (size_t i = run.begin; i < run.end; ++i) {
        html += texts[i].first;
        plain += texts[i].second;
      }
    }
    const MessagePieces::Sized fromGiven = given.RenderSized(r);
    std::string trimmed = plain;
    // MakeContent takes the body as it is, so the expected one has to be trimmed beforehand.
    html::TrimWhiteSpace(trimmed, 0);
    EXPECT_EQ(fromGiven.content, MakeContent(html, trimmed)) << plain;
    EXPECT_EQ(fromGiven.size, CanonicalSize(fromGiven.content)) << plain;
  }
}

}  // namespace
}  // namespace event
