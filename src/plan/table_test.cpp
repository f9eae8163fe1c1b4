/*
 * Compares the table layout's HTML and plain body with texts written out by hand. One test
 * composes both days, one appends single rows to a fresh piece to show hidden fields, notes alone,
 * escaping and blanks, and one covers a plan without today's entries and a plan without any.
 */
#include "plan/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/compose.h"

namespace plan {
namespace {

using namespace std::string_literals;

// The head with no field hidden. Its columns come in the order of the values in an Entry's braces.
const std::string kHead =
    "<table><thead><tr><th>Stunde</th><th>Klasse</th><th>Vertreter</th><th>Lehrer</th>"
    "<th>Fach</th><th>Raum</th><th>Hinweis</th></tr></thead><tbody>";
const std::string kNextDay = "<br><b>Vertretung - N\xC3\xA4"s + "chster Tag</b>";
const std::string kNextDayPlain = "**Vertretung - N\xC3\xA4"s + "chster Tag**";

TEST(TableTest, BothDaysTablesAndLines) {
  const Entries today = {{"3", "7b", "Frau M\xC3\xBCller", "Herr Roth", "Mathe", "B12", ""},
                         {"", "", "", "", "", "", "Die 6. Stunde endet heute um 12:50 Uhr."}};
  // The room is a single blank. Its cell keeps the blank, but OneLine leaves nothing of it, so the
  // plain line goes from Englisch to the note with one separator.
  const Entries nextDay = {{"1", "9a", "", "KS", "Englisch", " ", "Buch & Heft"}};
  const event::MessageContent content = ComposeTable(today, nextDay, {});
  EXPECT_EQ(content.formattedBody,
            "<b>Vertretung - Heute</b>" + kHead +
                "<tr><td>3</td><td>7b</td><td>Frau M\xC3\xBCller</td><td>Herr Roth</td>"
                "<td>Mathe</td><td>B12</td><td></td></tr>"
                "<tr><td colspan=\"7\">Die 6. Stunde endet heute um 12:50 Uhr.</td></tr>"
                "</tbody></table>" +
                kNextDay + kHead +
                "<tr><td>1</td><td>9a</td><td></td><td>KS</td><td>Englisch</td><td> </td>"
                "<td>Buch &amp; Heft</td></tr></tbody></table>");
  EXPECT_EQ(content.body,
            "**Vertretung - Heute**\n"
            "3 \xC2\xB7 7b \xC2\xB7 Frau M\xC3\xBCller \xC2\xB7 Herr Roth \xC2\xB7 "
            "Mathe \xC2\xB7 B12\n"
            "Die 6. Stunde endet heute um 12:50 Uhr.\n\n" +
                kNextDayPlain +
                "\n1 \xC2\xB7 9a \xC2\xB7 KS \xC2\xB7 Englisch \xC2\xB7 Buch & Heft");
  EXPECT_EQ(content.format, "org.matrix.custom.html");
  EXPECT_EQ(content.msgType, "m.text");
  // Choosing the table layout through ComposeContent has to give the same content as the direct
  // call.
  EXPECT_EQ(ComposeContent(today, nextDay, {{}, Layout::kTable}), content);
}

TEST(TableTest, RowsAndLines) {
  const FieldSet names = *FieldSet::FromKeys(std::vector<std::string>{"representative", "teacher"});
  const FieldSet note = *FieldSet::FromKeys(std::vector<std::string>{"note"});
  // Hiding two of the seven fields leaves a note alone spanning 5 columns; with the note hidden,
  // the same entry gets six empty cells and the dash. The s after the literal with \0 keeps what
  // follows the NUL. In that case "\r\n" gives two blanks in the plain line, but a \r and one br
  // tag in the cell.
  const struct {
    const char* name;
    Entry entry;
    FieldSet hidden;
    std::string row, line;
  } cases[] = {
      {"hidden fields are columns left out",
       {"3", "7b", "TZ", "RW", "Mathe", "B12", "n"},
       names,
       "<tr><td>3</td><td>7b</td><td>Mathe</td><td>B12</td><td>n</td></tr>",
       "3 \xC2\xB7 7b \xC2\xB7 Mathe \xC2\xB7 B12 \xC2\xB7 n"},
      {"a note alone spans the shown columns",
       {"", "", "", "", "", "", "News"},
       names,
       "<tr><td colspan=\"5\">News</td></tr>",
       "News"},
      {"a hidden note is no note row",
       {"", "", "", "", "", "", "News"},
       note,
       "<tr><td></td><td></td><td></td><td></td><td></td><td></td></tr>",
       "\xE2\x80\x93"},
      {"escaped cells, line breaks as <br>, one line in the body",
       {"1\n2", "<5a>", "", "", "\"E\" & 'F'", "", "a\r\nb\tc\0d"s},
       {},
       "<tr><td>1<br>2</td><td>&lt;5a&gt;</td><td></td><td></td><td>&#34;E&#34; &amp; "
       "&#39;F&#39;</td><td></td><td>a\r<br>b\tc\0d</td></tr>"s,
       "1 2 \xC2\xB7 <5a> \xC2\xB7 \"E\" & 'F' \xC2\xB7 a  b c d"},
      {"white space around values and white space alone",
       {" 3 ", "\xC2\xA0", "", "", "", "\xE2\x80\xA8R1", ""},
       {},
       "<tr><td> 3 </td><td>\xC2\xA0</td><td></td><td></td><td></td><td>\xE2\x80\xA8R1</td>"
       "<td></td></tr>",
       "3 \xC2\xB7 R1"},
      {"nothing to show",
       {},
       {},
       "<tr><td></td><td></td><td></td><td></td><td></td><td></td>"
       "<td></td></tr>",
       "\xE2\x80\x93"},
  };
  for (const auto& c : cases) {
    TablePiece piece;
    AppendTableRow(piece, c.entry, c.hidden);
    EXPECT_EQ(piece.html, c.row) << c.name;
    // AppendTableRow puts the line break before the entry's line, so even a fresh piece begins
    // with one.
    EXPECT_EQ(piece.plain, "\n" + c.line) << c.name;
  }
}

TEST(TableTest, OnlyTheNextDayAndHiddenHeads) {
  const FieldSet hidden = *FieldSet::FromKeys(std::vector<std::string>{"hour", "note"});
  const event::MessageContent content =
      ComposeTable({}, Entries{{"1", "9a", "A", "B", "C", "D", "E"}}, hidden);
  EXPECT_EQ(content.formattedBody,
            kNextDay +
                "<table><thead><tr><th>Klasse</th><th>Vertreter</th><th>Lehrer</th><th>Fach</th>"
                "<th>Raum</th></tr></thead><tbody><tr><td>9a</td><td>A</td><td>B</td><td>C</td>"
                "<td>D</td></tr></tbody></table>");
  // Without today's table the body starts right at the next day's heading, its leading line breaks
  // trimmed, while the HTML keeps the br tag before that heading.
  EXPECT_EQ(content.body, kNextDayPlain + "\n9a \xC2\xB7 A \xC2\xB7 B \xC2\xB7 C \xC2\xB7 D");
  // A plan without entries gets no heading or table, and its format is empty along with both
  // bodies.
  EXPECT_EQ(ComposeTable({}, {}, {}), (event::MessageContent{"m.text", "", "", ""}));
}

}  // namespace
}  // namespace plan
