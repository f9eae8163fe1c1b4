/*
 * Feeds small literal inputs to the import's readers and compares what comes back, mostly from
 * tables of named cases looped over in one test. The stages are tested apart, in the order text
 * takes through an import: bytes to UTF-8, then CSV text to records or HTML to a dated page, and
 * the age of an export by its dates. No case opens a file or asks the clock, so dates are passed
 * in as values. Error texts are compared whole, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/columns.h"
#include "import/csv.h"
#include "import/encoding.h"
#include "import/files.h"
#include "import/page.h"

namespace import {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The heading line decides the separator for the whole text: "a;b,c;d" has two semicolons against
// one comma, so the comma in "2,3" stays data. Separators inside quotes don't count: in
// "\"a;b;c\",d,e" the two quoted semicolons would otherwise tie with the two commas. A quote opens
// a quoted field at the field's start and is an ordinary character later on.
TEST(CsvRecordsTest, QuotesSeparatorsAndLineBreaks) {
  const struct {
    const char* name;
    std::string text;
    // An empty line is still a record, with one empty field, while a line of one comma has two.
    Rows records;
  } kCases[] = {
      {"semicolons win", "a;b,c;d\n1;2,3;4\n", {{"a", "b,c", "d"}, {"1", "2,3", "4"}}},
      {"commas win", "a,b;c,d\n", {{"a", "b;c", "d"}}},
      {"quoted heading with the separator",
       "Tag,\"Zeit, Raum\",Stunde\nheute,x,1\n",
       {{"Tag", "Zeit, Raum", "Stunde"}, {"heute", "x", "1"}}},
      {"quoted heading with the other separator",
       "\"a;b;c\",d,e\n1,2,3\n",
       {{"a;b;c", "d", "e"}, {"1", "2", "3"}}},
      {"quote inside an unquoted heading",
       "Lehrer\"s;Fach;Raum\n1;2;3\n",
       {{"Lehrer\"s", "Fach", "Raum"}, {"1", "2", "3"}}},
      {"quote inside an unquoted field",
       "a,b\nHerr \"Max\" M,x\"y\"\n",
       {{"a", "b"}, {"Herr \"Max\" M", "x\"y\""}}},
      {"doubled quotes and a line break",
       "a,b\n\"say \"\"hi\"\"\nthen\",2\n",
       {{"a", "b"}, {"say \"hi\"\nthen", "2"}}},
      {"text after a closing quote", "a,b\n\"x\"y,2\n", {{"a", "b"}, {"xy", "2"}}},
      {"empty line and fields", "a,b\n\n,\n", {{"a", "b"}, {""}, {"", ""}}},
      {"no final line feed", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"open quote to the end", "a\n\"x\ny", {{"a"}, {"x\ny"}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(CsvRecords(c.text), c.records) << c.name;
}

// A page labelled ISO-8859-1 is read as windows-1252, so byte 80 becomes the euro sign (E2 82 AC)
// and not a control character. Byte 81, which windows-1252 leaves unassigned, becomes U+0081 (C2
// 81). A byte order mark outranks the meta tag and is dropped from the result.
TEST(EncodingTest, PagesBecomeUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    std::string utf8;
  } kCases[] = {
      {"meta http-equiv latin-1",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=iso-8859-1\">J\xE4g \x80",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">J\xC3\xA4g "
       "\xE2\x82\xAC"},
      {"meta charset windows-1252", "<META CHARSET='Windows-1252'>\x84x\x93\x81",
       "<META CHARSET='Windows-1252'>\xE2\x80\x9Ex\xE2\x80\x9C\xC2\x81"},
      {"meta utf-8", "<meta charset=\"utf-8\">J\xC3\xA4g", "<meta charset=\"utf-8\">J\xC3\xA4g"},
      {"bom wins over meta", "\xEF\xBB\xBF<meta charset=iso-8859-1>\xC3\xA4",
       "<meta charset=iso-8859-1>\xC3\xA4"},
      {"no meta, valid utf-8", "\xC3\xA4", "\xC3\xA4"},
      {"no meta, latin-1", "\xE4\xF6", "\xC3\xA4\xC3\xB6"},
  };
  for (const auto& c : kCases) {
    auto r = PageToUtf8("p.htm", c.bytes);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.utf8) << c.name;
  }
  // A declared charset that is not supported is an error, even though this page is plain ASCII and
  // would read the same in any of the supported ones.
  auto other = PageToUtf8("p.htm", "<meta charset=\"koi8-r\">");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text,
            "p.htm: the charset \"koi8-r\" is not read (UTF-8, ISO-8859-1 and windows-1252 are)");
}

// A CSV declares no charset: valid UTF-8 is kept, anything else is taken as windows-1252. Unlike
// in a page, the unassigned byte 81 gives no text at all here.
TEST(EncodingTest, CsvIsUtf8OrWindows1252) {
  EXPECT_EQ(CsvToUtf8("\xEF\xBB\xBFTag"), "Tag");
  EXPECT_EQ(CsvToUtf8("Gr\xC3\xB6\xC3\x9F"), "Gr\xC3\xB6\xC3\x9F");
  EXPECT_EQ(CsvToUtf8("Gr\xF6\xDF \x80"), "Gr\xC3\xB6\xC3\x9F \xE2\x82\xAC");
  EXPECT_EQ(CsvToUtf8("x\x81"), std::nullopt);
}

// A page with a valid title around the given rows, so that a case can fail or pass on its rows
// alone. HeadingsAndCells expects this title's date.
std::string Table(const std::string& rows) {
  return "<div class=\"mon_title\">21.12.2026 Montag</div><table class=\"mon_list\">" + rows +
         "</table>";
}

// Heading rows are merged by column: "Ver-" and "treter" join without the hyphen, "statt" and
// "Fach" with a space, and a heading over two columns is repeated in both.
TEST(PageTest, HeadingsAndCells) {
  const struct {
    const char* name;
    std::string html;
    std::vector<std::string> headings;
    // The flag is true for a group row such as "5a". A short row keeps its one cell, but a colspan
    // of 2 fills up to two. Blank rows, repeated headings and the no-entries text give no row.
    std::vector<PageRow> rows;
  } kCases[] = {
      {"two rows of headings",
       Table("<tr><th>Ver-</th><th>statt</th><th rowspan=2>Std.</th></tr>"
             "<tr><th>treter</th><th>Fach</th></tr><tr><td>a</td><td>b</td><td>1</td></tr>"),
       {"Vertreter", "statt Fach", "Std."},
       {{false, {"a", "b", "1"}}}},
      {"a heading over two columns",
       Table("<tr><th colspan=2>statt</th></tr>"
             "<tr><th>Fach</th><th>Raum</th></tr>"),
       {"statt Fach", "statt Raum"},
       {}},
      {"struck values, nbsp, br and blanks",
       Table("<tr><th>a</th><th>b</th><th>c</th><th>d</th></tr><tr><td><s>TH1</s>A012</td>"
             "<td>&nbsp;</td><td> x<br>y  z </td><td><strike>Ph</strike></td></tr>"
             "<tr><td><b>9</b>c</td><td><s>a</s><s>b</s>c</td><td><p>x</p><p>y</p></td>"
             "<td><span>J\xC3\xA4g</span></td></tr>"),
       {"a", "b", "c", "d"},
       {{false, {"TH1 \xE2\x86\x92 A012", "", "x y z", "Ph \xE2\x86\x92"}},
        {false, {"9c", "a b \xE2\x86\x92 c", "x y", "J\xC3\xA4g"}}}},
      {"group rows, short rows, empty rows, no-entries text",
       Table("<tr><th>a</th><th>b</th></tr><tr><td class=\"list inline_header\" colspan=2>5a"
             "</td></tr><tr><td>1</td></tr><tr><td>&nbsp;</td><td></td></tr>"
             "<tr><td colspan=2>Keine Vertretungen</td></tr><tr><th>a</th><th>b</th></tr>"
             "<tr><td colspan=2>x</td></tr>"),
       {"a", "b"},
       {{true, {"5a"}}, {false, {"1"}}, {false, {"x", ""}}}},
      {"a table in a cell is not read",
       Table("<tr><th>a</th></tr><tr><td><table><tr><td>in</td><td>ner</td></tr></table>"
             "</td></tr>"),
       {"a"},
       {{false, {"in ner"}}}},
  };
  for (const auto& c : kCases) {
    auto page = ReadPage("p.htm", c.html);
    // Two checks, since a page can be read without error and still hold nothing when it has no
    // title.
    ASSERT_TRUE(page && page->has_value()) << c.name;
    EXPECT_EQ(IsoForm((*page)->date), "2026-12-21") << c.name;
    EXPECT_EQ((*page)->headings, c.headings) << c.name;
    EXPECT_EQ((*page)->rows, c.rows) << c.name;
  }
}

// Two filled cells are joined with a colon; when one is blank, the other stands alone.
TEST(PageTest, NewsOfTheDay) {
  const std::string html =
      "<div class=\"mon_title\">21.12.2026 Montag</div><table class=\"info\">"
      "<tr><th colspan=2>Nachrichten zum Tag</th></tr>"
      "<tr><td>Abwesende Lehrer</td><td>M\xC3\xBCl (1-4), Sch</td></tr>"
      "<tr><td>&nbsp;</td><td></td></tr>"
      "<tr><td colspan=2>Die 6. Stunde <b>endet</b> heute um 12:50 Uhr.</td></tr>"
      "<tr><td></td><td>Aula gesperrt</td></tr></table>";
  auto page = ReadPage("p.htm", html);
  ASSERT_TRUE(page && page->has_value());
  EXPECT_EQ((*page)->news,
            (std::vector<std::string>{"Abwesende Lehrer: M\xC3\xBCl (1-4), Sch",
                                      "Die 6. Stunde endet heute um 12:50 Uhr.", "Aula gesperrt"}));
  EXPECT_TRUE((*page)->headings.empty());
}

// Row numbers in the messages count the heading row, and a cell counts as many times as its
// colspan: one cell with colspan=3 is reported as 3 cells. The direction override U+202E from a
// title is shown escaped.
TEST(PageTest, Errors) {
  const struct {
    std::string html;
    const char* error;
  } kCases[] = {
      {"<div class=mon_title>Montag 21.12.2026</div>",
       "p.htm: the title \"Montag 21.12.2026\" does not begin with a date (d.m.yyyy)"},
      {"<div class=mon_title>x\xE2\x80\xAEy</div>",
       "p.htm: the title \"x\\u202ey\" does not begin with a date (d.m.yyyy)"},
      {Table("<tr><th>a</th></tr><tr><td>1</td><td>2</td></tr>"),
       "p.htm: row 2 of the table has 2 cells, but there are 1 headings"},
      {Table("<tr><td>1</td></tr>"),
       "p.htm: row 1 of the table has 1 cells, but there are 0 headings"},
      {Table("<tr><th>a</th><th>b</th></tr><tr><td colspan=3>1</td></tr>"),
       "p.htm: row 2 of the table has 3 cells, but there are 2 headings"},
  };
  for (const auto& c : kCases) {
    auto page = ReadPage("p.htm", c.html);
    ASSERT_FALSE(page) << c.html;
    EXPECT_EQ(page.error().text, c.error);
  }
  // A page without a title is no error but an empty result.
  auto untitled = ReadPage("p.htm", "<table class=mon_list><tr><th>a</th></tr></table>");
  ASSERT_TRUE(untitled);
  EXPECT_FALSE(untitled->has_value());
}

// The newest page decides, so one page of today makes the whole export current. In the first case
// the newest date, the 20th, stands in the middle, so taking the first or last page would fail.
TEST(FilesTest, ExportBeforeTodayByItsNewestPage) {
  const Date today{2026, 12, 21};
  // The dates alone matter to ExportBeforeToday; name and bytes are filler.
  const auto pages = [](const std::vector<Date>& written) {
    std::vector<NamedBytes> out;
    out.reserve(written.size());
    for (Date d : written) out.push_back({"p.htm", "", d});
    return out;
  };
  const struct {
    const char* name;
    std::vector<Date> written;
    std::optional<Date> before;
  } kCases[] = {
      {"all of earlier days", {{2026, 12, 18}, {2026, 12, 20}, {2026, 12, 19}}, {{2026, 12, 20}}},
      {"one page of today", {{2026, 12, 20}, {2026, 12, 21}}, std::nullopt},
      {"a page ahead of the clock", {{2026, 12, 20}, {2027, 1, 4}}, std::nullopt},
      {"no pages", {}, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExportBeforeToday(pages(c.written), today), c.before) << c.name;
  }
}

}  // namespace
}  // namespace import
