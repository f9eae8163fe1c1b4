/*
 * Holds the one-pass conversion of our own markup to the result of the HTML5 parse. Markup it
 * accepts is compared with a literal text, and markup it must refuse has to return false. In both
 * tests HtmlToPlain must also equal HtmlToPlainByParse, whichever path it took.
 */
#include "event/own_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "event/plain_text.h"

namespace event {
namespace {

using namespace std::string_view_literals;

// The input with a NUL needs the sv suffix, since a view made from a plain literal would end at
// the NUL and lose the "e".
TEST(OwnMarkupTest, ConvertsOurMarkupAsTheParseDoes) {
  struct Case {
    const char* name;
    std::string_view html;
    std::string_view plain;  // untrimmed
  } cases[] = {
      {"text, bold, breaks", "a<b>b</b><br>c", "a**b**\nc"},
      {"the five references", "&amp;&lt;&gt;&#34;&#39;", "&<>\"'"},
      {"a reference is decoded once", "&amp;amp;", "&amp;"},
      {"bold content trimmed, text outside not", " x <b> \t\xC2\xA0y\xE3\x80\x80<br></b> ",
       " x **y** "},
      {"tab, CR, LF and NUL in text", "a\tb\rc\r\nd\0e"sv, "a    bcde"},
      {"controls and noncharacters stay", "\x01\x7F\xC2\x80\xEF\xBF\xBE",
       "\x01\x7F\xC2\x80\xEF\xBF\xBE"},
      {"vertical tab and U+0085 are white space", "<b>\v\xC2\x85x\v</b>", "**x**"},
      {"private characters the shield uses stay, and are no white space",
       "<b>\xF4\x8F\xBC\x8B\x01\xF4\x8F\xBE\xA0\xF4\x8F\xBE\x85</b>",
       "**\xF4\x8F\xBC\x8B\x01\xF4\x8F\xBE\xA0\xF4\x8F\xBE\x85**"},
      {"raw quotes and >", "\"'>", "\"'>"},
      {"empty bold", "<b></b>", "****"},
  };
  for (const auto& c : cases) {
    // Text already in the output must survive, also when the content of a <b> is trimmed.
    std::string out = "kept:";
    ASSERT_TRUE(AppendOwnMarkupPlain(c.html, out)) << c.name;
    EXPECT_EQ(out, std::string("kept:").append(c.plain)) << c.name;
    // Compared with the parse and not with c.plain, because HtmlToPlain trims the ends: " x **y**
    // " becomes "x **y**".
    EXPECT_EQ(HtmlToPlain(c.html), HtmlToPlainByParse(c.html)) << c.name;
  }
}

// Most inputs fail at the offending byte, but "<b>x" is read to its end and refused because the
// bold is still open.
TEST(OwnMarkupTest, RefusesEverythingElse) {
  struct Case {
    const char* name;
    std::string_view html;
  } cases[] = {
      {"another tag", "<i>x</i>"},
      {"an attribute", "<b class=\"x\">x</b>"},
      {"upper case", "<B>x</B>"},
      {"self-closing break", "<br/>"},
      {"nested bold", "<b><b>x</b></b>"},
      {"bold left open", "<b>x"},
      {"end tag without start", "x</b>"},
      {"a comment", "<!-- x -->"},
      {"a lone <", "a < b"},
      {"an ampersand alone", "a & b"},
      {"another reference", "&nbsp;"},
      {"a numeric reference of ours without its semicolon", "&#34"},
      {"invalid utf-8", "a\xFF"},
      {"truncated sequence", "a\xE2\x82"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(AppendOwnMarkupPlain(c.html, out)) << c.name;
    // A refusal can leave text behind, such as "a " for "a < b"; none of it may show in the
    // result.
    EXPECT_EQ(HtmlToPlain(c.html), HtmlToPlainByParse(c.html)) << c.name;
  }
}

}  // namespace
}  // namespace event
