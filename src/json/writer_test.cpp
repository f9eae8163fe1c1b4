/*
 * Compares the writer's output with exact expected text, mostly through tables whose rows pair an
 * input with its result and a name that is printed on failure. The escaping tests all start from
 * an empty string except one, which checks that earlier content survives. The size tests work on
 * the same kinds of input but count bytes under the canonical rules, so the two groups differ on
 * purpose for characters such as < and U+2028. The object tests then chain member calls and
 * compare the finished text, commas and nesting included.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace json {
namespace {

using namespace std::string_view_literals;

// Starts from an empty string, so the result is exactly what one call appends, both quotes
// included.
std::string Quoted(std::string_view s) {
  std::string out;
  AppendString(out, s);
  return out;
}

// The input is a view, not a C string, because some rows contain a NUL. Such a row needs the sv
// suffix: a plain literal would be measured up to its first NUL, and "a\0b" would arrive as "a".
struct EscapeCase {
  const char* name;
  std::string_view in;
  std::string_view want;  // without the quotes
};

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\xA4chster" would read the c as part of the number. The last row holds U+2027 and U+202A, which
// share the first two bytes E2 80 with the separators, so a match on those two bytes alone would
// fail it.
TEST(AppendStringTest, EscapesEachClass) {
  const EscapeCase cases[] = {
      {"empty", "", ""},
      {"plain ascii", "abc XYZ 019 ~/", "abc XYZ 019 ~/"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"short control escapes", "\n\r\t", "\\n\\r\\t"},
      {"nul", "a\0b"sv, "a\\u0000b"},
      {"other controls", "\x01\x08\x0b\x0c\x1f", "\\u0001\\u0008\\u000b\\u000c\\u001f"},
      {"delete stays", "\x7f", "\x7f"},
      {"html characters", "<b>&amp;</b>", "\\u003cb\\u003e\\u0026amp;\\u003c/b\\u003e"},
      {"slash and apostrophe stay", "/'", "/'"},
      {"two-byte utf-8",
       "N\xC3\xA4"
       "chster",
       "N\xC3\xA4"
       "chster"},
      {"three-byte utf-8", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four-byte utf-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"highest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       "a\\u2028b"},
      {"paragraph separator", "\xE2\x80\xA9", "\\u2029"},
      {"neighbours of the separators stay", "\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.in), std::string("\"").append(c.want).append("\"")) << c.name;
  }
}

TEST(AppendStringTest, ReplacesEachInvalidByte) {
  const EscapeCase cases[] = {
      {"lone continuation", "a\x80z", "a\\ufffdz"},
      {"overlong lead C0", "\xC0\xAF", "\\ufffd\\ufffd"},
      {"overlong lead C1", "\xC1\xBF", "\\ufffd\\ufffd"},
      {"overlong three-byte", "\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"lead F5", "\xF5\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"lead FF", "\xFF", "\\ufffd"},
      {"truncated at the end", "a\xE2\x82", "a\\ufffd\\ufffd"},
      {"truncated before ascii",
       "\xC3"
       "a",
       "\\ufffda"},
      {"truncated before a valid sequence", "\xE2\x82\xC3\xA4", "\\ufffd\\ufffd\xC3\xA4"},
      {"lead before an escape", "\xC3<", "\\ufffd\\u003c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.in), std::string("\"").append(c.want).append("\"")) << c.name;
  }
}

// The writer collects its output in blocks of 4096 bytes: strings longer than a block, and escapes
// that straddle a block's end, come out whole.
TEST(AppendStringTest, StringsLongerThanTheWritersBlock) {
  const std::string plain(5000, 'a');
  // Each < grows from one byte to six, so 2000 input bytes become 12000 output bytes: the input
  // fits in one block while the output needs several.
  const std::string lts(2000, '<');
  std::string ltsEscaped;
  for (std::size_t i = 0; i < lts.size(); ++i) ltsEscaped += "\\u003c";
  // Owns its strings, unlike EscapeCase, since these inputs and results are built at run time. The
  // 4093 leading bytes place the six-byte escape across offset 4096, whether or not the opening
  // quote is counted.
  const struct {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"5000 plain bytes", plain, plain},
      {"an escape across the block's end", std::string(4093, 'b') + "<\xE2\x82\xAC" + plain,
       std::string(4093, 'b') + "\\u003c\xE2\x82\xAC" + plain},
      {"2000 escapes", lts, ltsEscaped},
      {"plain after many escapes", lts + plain, ltsEscaped + plain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.in), "\"" + c.want + "\"") << c.name;
  }
}

// The text already in out has to stay in front, as callers build a larger document with successive
// appends.
TEST(AppendStringTest, AppendsToWhatIsThere) {
  std::string out = "x:";
  AppendString(out, "<");
  EXPECT_EQ(out, "x:\"\\u003c\"");
}

TEST(CanonicalEscapedSizeTest, CountsWhatTheHomeserverCounts) {
  struct Case {
    const char* name;
    std::string_view in;
    std::size_t want;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"plain ascii in one run", "abc XYZ 019 ~/'\x7f", 16},
      {"html characters are themselves", "<b>&amp;</b>", 12},
      {"quote and backslash", "\"\\", 4},
      {"short escapes, \\b and \\f among them", "\b\f\n\r\t", 10},
      {"other controls and nul", "\x01\x0b\x1f\0"sv, 24},
      {"utf-8 as its bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 9},
      {"line separators as their bytes", "\xE2\x80\xA8\xE2\x80\xA9", 6},
      {"each stray byte as U+FFFD", "\x80\xC0\xAF\xFF", 12},
      {"truncated sequences byte by byte", "a\xE2\x82\xC3", 1 + 9},
      {"surrogate", "\xED\xA0\x80", 9},
      {"runs between escapes", "ab\ncd\"ef\xC3\xA4gh", 2 + 2 + 2 + 2 + 2 + 2 + 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalEscapedSize(c.in), c.want) << c.name;
}

TEST(ObjectWriterTest, WritesMembersInOrderWithoutWhiteSpace) {
  EXPECT_EQ(ObjectWriter().Finish(), "{}");
  EXPECT_EQ(ObjectWriter().String("a", "1").String("b", "").Finish(), "{\"a\":\"1\",\"b\":\"\"}");
  // Leaving out the first member must not leave a comma before "b", nor may the omitted last one
  // leave a comma behind it.
  EXPECT_EQ(
      ObjectWriter().OptionalString("a", "").String("b", "2").OptionalString("c", "").Finish(),
      "{\"b\":\"2\"}");
  EXPECT_EQ(ObjectWriter().OptionalString("a", "x").OptionalString("b", "y").Finish(),
            "{\"a\":\"x\",\"b\":\"y\"}");
  // Keys go through the same escaping as values.
  EXPECT_EQ(ObjectWriter().String("k<", "v&").Finish(), "{\"k\\u003c\":\"v\\u0026\"}");
}

TEST(ObjectWriterTest, NestsRawObjects) {
  // The finished object is passed on as text. Added with String instead of Raw, it would arrive as
  // a quoted string with its inner quotes escaped.
  const std::string identifier =
      ObjectWriter().String("type", "m.id.user").String("user", "bot").Finish();
  EXPECT_EQ(ObjectWriter()
                .String("type", "m.login.password")
                .Raw("identifier", identifier)
                .String("password", "p\"w")
                .Finish(),
            R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"bot"},)"
            R"("password":"p\"w"})");
  EXPECT_EQ(ObjectWriter().Raw("o", "{}").Finish(), "{\"o\":{}}");
}

}  // namespace
}  // namespace json
