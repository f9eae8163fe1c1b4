/*
 * Feeds small HTML literals to ToPlainText and compares the whole result byte for byte, so a stray
 * LF or space fails a row. Each of the table tests holds rows for one area of the conversion and
 * hands them to ExpectAll, which runs a full parse, walk and trim per row. The rows share no
 * state, so their order does not matter. A last test builds its input in loops, since it checks
 * depth rather than form.
 */
#include "html/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace html {
namespace {

using namespace std::string_view_literals;

// The members only point at their text, which is enough here because the rows are built from
// string literals, which outlive the tables.
struct Case {
  const char* name;
  // A plain literal converts up to its first NUL. A row with NUL inside needs the sv suffix, which
  // keeps the full length: without it "a\0b" would arrive as just "a".
  std::string_view html;
  std::string_view plain;
};

// Taking the array by reference lets N be deduced from the table, so a new row needs no count to
// be updated.
template <std::size_t N>
void ExpectAll(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row; name
    // and input tell them apart.
    EXPECT_EQ(ToPlainText(c.html), c.plain) << c.name << ": " << c.html;
  }
}

TEST(ToPlainTextTest, ElementTable) {
  // A block puts one LF before and one after itself, and neighbours do not share them: div then
  // table gives x, LF, LF, y, while the outermost LFs fall to the final trim. An hr brings its own
  // LFs too, hence the two on each side of the dashes. In the heading row the first space after
  // ### belongs to the mark and the second to the untrimmed text.
  const Case cases[] = {
      {"b", "<b>x</b>", "**x**"},
      {"strong, content trimmed", "<strong> x </strong>", "**x**"},
      {"i", "<i>x</i>", "_x_"},
      {"em", "<em>x</em>", "_x_"},
      {"s", "<s>x</s>", "~~x~~"},
      {"del", "<del>x</del>", "~~x~~"},
      {"strike", "<strike>x</strike>", "~~x~~"},
      {"code", "<code>x</code>", "`x`"},
      {"tt", "<tt>x</tt>", "`x`"},
      {"u", "a<u>x</u>b", "axb"},
      {"ins", "a<ins>x</ins>b", "axb"},
      {"br", "a<br>b<br/>c", "a\nb\nc"},
      {"hr, a block", "a<hr>b", "a\n\n---\n\nb"},
      {"h1", "<h1>T</h1>", "# T"},
      {"h6", "<h6>T</h6>", "###### T"},
      {"heading children neither trimmed nor given block LFs",
       "x<h3> a <b>b</b><div>c</div> </h3>y", "x\n###  a **b**c \ny"},
      {"blockquote", "<blockquote>one<br>two<br><br>three</blockquote>",
       "> one\n> two\n> \n> three"},
      {"p", "a<p>b</p>c", "a\nb\nc"},
      {"div and table", "<div>x</div><table><tr><td>y</td></tr></table>", "x\n\ny"},
      {"span: the content, trimmed", "a<span> b </span>c", "abc"},
      {"li outside a list", "<li> x </li>", "x"},
      {"unknown element", "<foo>x</foo>", "x"},
      {"nested inline", "<b>a <i>b</i></b>", "**a _b_**"},
      {"comment", "a<!-- c -->b", "ab"},
  };
  ExpectAll(cases);
}

TEST(ToPlainTextTest, Lists) {
  // An ordered list's padding comes from start + child nodes - 1. With start 9 and two items that
  // is 10, two digits, so "9." gets one extra space and continuation lines are indented by 2 + 2 =
  // 4. An unordered list has width 0 and indents by 2. Nested indents add up as each item closes:
  // "1. d" gets two spaces from item c and two more from item a.
  const Case cases[] = {
      {"ul", "<ul><li>a</li><li>b</li></ul>", "* a\n* b"},
      {"ul continuation lines", "<ul><li>a<br>b</li><li>c</li></ul>", "* a\n  b\n* c"},
      {"ol from 1", "<ol><li>a</li><li>b</li></ol>", "1. a\n2. b"},
      {"ol start 9, two items aligned", "<ol start=\"9\"><li>a</li><li>b</li></ol>",
       "9.  a\n10. b"},
      {"ol continuation lines indented by the number width + 2",
       "<ol start=\"9\"><li>a<br>b</li><li>c</li></ol>", "9.  a\n    b\n10. c"},
      // Five child nodes (white space between the items): numbers are padded to the width of
      // 8 + 5 - 1 = 12.
      {"number width counts all child nodes", "<ol start=\"8\">\n<li>a</li>\n<li>b</li>\n</ol>",
       "8.  a\n9.  b"},
      {"only li children give anything", "<ul>x<li>a</li><b>y</b><li>b</li></ul>", "* a\n* b"},
      {"nested lists",
       "<ul><li>a<ul><li>b</li><li>c<ol><li>d</li></ol></li></ul></li><li>e</li></ul>",
       "* a\n  * b\n  * c\n    1. d\n* e"},
      {"a list is a block", "x<ul><li>a</li></ul>y", "x\n* a\ny"},
      {"empty list", "x<ul></ul>y", "x\n\ny"},
      {"start empty", "<ol start=\"\"><li>a</li></ol>", "1. a"},
      {"start not a number", "<ol start=\"abc\"><li>a</li></ol>", "1. a"},
      {"start zero", "<ol start=\"0\"><li>a</li></ol>", "1. a"},
      {"start negative", "<ol start=\"-2\"><li>a</li></ol>", "1. a"},
      {"start with white space and a tail", "<ol start=\" 3x\"><li>a</li></ol>", "3. a"},
      {"start too large", "<ol start=\"99999999999\"><li>a</li></ol>", "1. a"},
  };
  ExpectAll(cases);
}

TEST(ToPlainTextTest, CodeBlocks) {
  // The closing fence needs an LF before it, which is added only when the content is empty or does
  // not already end in one; "int x;\n" therefore gains none. A code element gives the language and
  // loses its backticks only as the very first child: a single space before it makes it an
  // ordinary inline element, class ignored.
  const Case cases[] = {
      {"pre keeps its LFs", "<pre>a\nb</pre>", "```\na\nb\n```"},
      {"pre with a language", "<pre><code class=\"language-cpp\">int x;\n</code></pre>",
       "```cpp\nint x;\n```"},
      {"code without a class", "<pre><code>x</code></pre>", "```\nx\n```"},
      {"class without the language- prefix", "<pre><code class=\"lang-go\">x</code></pre>",
       "```\nx\n```"},
      {"code not the first child", "<pre> <code class=\"language-go\">x</code></pre>",
       "```\n `x`\n```"},
      {"empty pre: one LF", "<pre></pre>", "```\n\n```"},
      {"not trimmed, LF inside elements kept", "<pre>  <b>a\nb</b>  </pre>",
       "```\n  **a\nb**  \n```"},
      {"first LF after the start tag is the parser's", "<pre>\nx\n\n</pre>", "```\nx\n\n```"},
      {"a block", "a<pre>x</pre>b", "a\n```\nx\n```\nb"},
      {"CR LF and lone CR inside pre", "<pre>a\r\nb\rc</pre>", "```\na\nb\nc\n```"},
      {"tab inside pre", "<pre>\tx</pre>", "```\n    x\n```"},
  };
  ExpectAll(cases);
}

TEST(ToPlainTextTest, Links) {
  // The target is compared with the converted text, after trimming and with inline marks in place,
  // so the bold row compares "**b**". A missing href is handled as an empty one. Room and event
  // targets come out in one permalink form, whichever form they came in: the via part is gone, and
  // the # of an alias is written as %23 while ! and $ stay.
  const Case cases[] = {
      {"no target", "<a>text</a>", "text"},
      {"empty target", "<a href=\"\">text</a>", "text"},
      {"target equals the text", "<a href=\"https://example.org/\">https://example.org/</a>",
       "https://example.org/"},
      {"other target", "<a href=\"https://example.org/x\">site</a>",
       "site (https://example.org/x)"},
      {"first href counts", "<a href=\"https://a.example/\" href=\"https://b.example/\">t</a>",
       "t (https://a.example/)"},
      {"permalink of a user", "<a href=\"https://matrix.to/#/@alice:example.org\">Alice</a>",
       "Alice"},
      {"matrix URI of a user", "<a href=\"matrix:u/alice:example.org\">Alice</a>", "Alice"},
      {"room id equal to the text",
       "<a href=\"https://matrix.to/#/!abc:example.org\">!abc:example.org</a>",
       "https://matrix.to/#/!abc:example.org"},
      {"percent-encoded room id equal to the text",
       "<a href=\"https://matrix.to/#/%21abc%3Aexample.org?via=example.org\">!abc:example.org</a>",
       "https://matrix.to/#/!abc:example.org"},
      {"room id with other text",
       "<a href=\"matrix:roomid/abc:example.org?via=example.org\">room</a>",
       "room (https://matrix.to/#/!abc:example.org)"},
      {"permalink of an alias", "<a href=\"https://matrix.to/#/%23room:example.org\">Room</a>",
       "#room:example.org"},
      {"matrix URI of an alias", "<a href=\"matrix:r/room:example.org\">Room</a>",
       "#room:example.org"},
      {"permalink of an event",
       "<a href=\"https://matrix.to/#/!abc:example.org/$ev1?via=example.org\">message</a>",
       "https://matrix.to/#/!abc:example.org/$ev1"},
      {"matrix URI of an event", "<a href=\"matrix:roomid/abc:example.org/e/ev1\">message</a>",
       "https://matrix.to/#/!abc:example.org/$ev1"},
      {"event in a room named by alias",
       "<a href=\"matrix://example.org/r/room:example.org/e/ev1\">m</a>",
       "https://matrix.to/#/%23room:example.org/$ev1"},
      {"permalink naming nothing of the three",
       "<a href=\"https://matrix.to/#/+group:example.org\">g</a>",
       "g (https://matrix.to/#/+group:example.org)"},
      {"matrix URI of an unknown kind", "<a href=\"matrix:x/y\">m</a>", "m (matrix:x/y)"},
      {"link text is trimmed content", "<a href=\"https://e.example/\"> <b>b</b> </a>",
       "**b** (https://e.example/)"},
      {"references in the target are decoded", "<a href=\"https://e.example/?a=1&amp;b=2\">q</a>",
       "q (https://e.example/?a=1&b=2)"},
  };
  ExpectAll(cases);
}

TEST(ToPlainTextTest, TextAndWhiteSpace) {
  const Case cases[] = {
      {"references decoded once", "&amp;lt; &lt; &#39;&#34; &#x41; &notin;",
       "&lt; < '\" A \xE2\x88\x89"},
      {"& starting no reference stays", "a & b &c", "a & b &c"},
      {"LFs in text removed", "a\nb", "ab"},
      {"CR LF and lone CR become LF, then removed", "a\r\nb\rc<br>d", "abc\nd"},
      {"NUL dropped", "a\0b<b>\0c\0</b>"sv, "ab**c**"},
      {"tab to four spaces", "a\tb", "a    b"},
      {"runs of spaces kept", "a  <b>b   c</b>", "a  **b   c**"},
      {"trim by White_Space", "<b>\xC2\xA0\xE1\x9A\x80x\xE2\x80\x8A\xE2\x80\xA8\xE3\x80\x80</b>",
       "**x**"},
      {"more White_Space", "<b>&#11;\xE2\x80\xAF\xE2\x81\x9Fx\xE2\x80\xA9\x0c\r</b>", "**x**"},
      {"no-break space by reference", "<b>&nbsp;x&nbsp;</b>", "**x**"},
      {"zero width space is no White_Space", "<b>\xE2\x80\x8Bx</b>", "**\xE2\x80\x8Bx**"},
      {"whole result trimmed", "<br><br>x<br>", "x"},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"control characters and noncharacters kept",
       "a\x01b\x1f\x7f\xC2\x80\xC2\x9F\xEF\xB7\x90\xEF\xBF\xBE\xF4\x8F\xBF\xBFz",
       "a\x01b\x1f\x7f\xC2\x80\xC2\x9F\xEF\xB7\x90\xEF\xBF\xBE\xF4\x8F\xBF\xBFz"},
      {"raw VT and NEL trimmed like other White_Space", "<b>\x0bx\xC2\x85</b>\x0b", "**x**"},
      {"controls inside a value and a link target", "<b>\x02 \x03</b><a href=\"h\x04\">t</a>",
       "**\x02 \x03**t (h\x04)"},
      // The private characters the shield uses for itself: a text's own stay as they are, and
      // keep neither the shield from another character nor the trimming from stopping at them.
      {"a stand-in of the text's own keeps the shield on", "\xF4\x8F\xBC\x81\x01",
       "\xF4\x8F\xBC\x81\x01"},
      {"own stand-ins of VT and NEL are no White_Space", "<b>\xF4\x8F\xBC\x8Bx\xF4\x8F\xBE\x85</b>",
       "**\xF4\x8F\xBC\x8Bx\xF4\x8F\xBE\x85**"},
      {"own stand-ins beside the controls they stand for", "\x0b\xF4\x8F\xBC\x8B\x0b|\x01",
       "\xF4\x8F\xBC\x8B\x0b|\x01"},
      {"the escape and its mirrors of the text's own",
       "\xF4\x8F\xBE\xA0\xF4\x8F\xB0\x81\xF4\x8F\xBE\xA0\xF4\x8F\xB8\x80\x02",
       "\xF4\x8F\xBE\xA0\xF4\x8F\xB0\x81\xF4\x8F\xBE\xA0\xF4\x8F\xB8\x80\x02"},
      {"empty", "", ""},
  };
  ExpectAll(cases);
}

// Neither the walk nor the release of gumbo's tree may use the call stack per level.
TEST(ToPlainTextTest, DeeplyNestedDocument) {
  constexpr int kDepth = 100000;
  std::string html;
  // The tags stay open; the parser closes them at the end of input, so every level is still a
  // nested element.
  for (int i = 0; i < kDepth; ++i) html += "<b>";
  html += "x";
  std::string want;
  for (int i = 0; i < kDepth; ++i) want += "**";
  // The right side is built before the append, so it holds only the opening marks: the result is
  // 100000 marks, x, and 100000 marks.
  want += "x" + want;
  EXPECT_EQ(ToPlainText(html), want);

  // Deeper still where the parser is fast: a recursive release of the tree fails here.
  html.clear();
  // A span writes no mark, so a million levels add nothing to the expected text.
  for (int i = 0; i < 10 * kDepth; ++i) html += "<span>";
  // The innermost span trims the spaces as it closes; each outer one then finds nothing left to
  // trim.
  EXPECT_EQ(ToPlainText(html + " x "), "x");
}

}  // namespace
}  // namespace html
