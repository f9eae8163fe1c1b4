/*
 * Checks Decode on payloads that the tests encode themselves, and LogForm on lists of entries.
 * JSON is written readably in the case tables and passes through text::Base64Encode first, so
 * base64 failures need a test with raw payloads. Errors are compared by their whole text, which
 * makes the wording part of what is checked. PrintTo stands outside the unnamed namespace because
 * argument-dependent lookup from GoogleTest would not find it inside.
 */
#include "plan/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "plan/entry.h"
#include "text/base64.h"

namespace plan {

// Shows every field, so that a failing comparison says which one differs.
void PrintTo(const Entry& r, std::ostream* os) {
  *os << "{Hour=\"" << r.hour << "\" Class=\"" << r.schoolClass << "\" Representative=\""
      << r.representative << "\" Teacher=\"" << r.teacher << "\" Subject=\"" << r.subject
      << "\" Room=\"" << r.room << "\" Note=\"" << r.note << "\"}";
}

namespace {

// An entry with only its hour set; the other fields stay empty, as they do when the JSON does not
// name them.
Entry Hour(std::string value) {
  Entry r;
  r.hour = std::move(value);
  return r;
}

struct DecodeCase {
  std::string name;
  std::string json;
  Entries want;
};

TEST(Decode, DecodesRecords) {
  // The note holds markup and a reference to show that decoding leaves HTML alone; escaping
  // belongs to composition.
  Entry full{"3", "7b", "Ms A", "Mr B", "Maths", "B12", "<b>&amp;"};
  // Teacher and subject stay empty because the folded case's JSON has no such keys.
  Entry folded;
  folded.hour = "1";
  folded.schoolClass = "7b";
  folded.representative = "x";
  folded.room = "B12";
  folded.note = "n";
  const std::string kFffd = "\xef\xbf\xbd";
  // An element is added to the list before its kind is looked at, so null and {} both give an
  // empty entry and keep the positions of those after them. An unknown key is skipped with its
  // whole value: the "hour" nested under "hours" does not reach the record.
  const std::vector<DecodeCase> cases = {
      {"empty array", "[]", {}},
      {"null at the top", " null ", {}},
      {"every field",
       "[{\"hour\":\"3\",\"class\":\"7b\",\"representative\":\"Ms A\",\"teacher\":\"Mr B\","
       "\"subject\":\"Maths\",\"room\":\"B12\",\"note\":\"<b>&amp;\"}]",
       {full}},
      {"order kept and null element empty",
       "[{\"hour\":\"1\"}, null, {}, {\"hour\":\"2\"}]",
       {Hour("1"), {}, {}, Hour("2")}},
      {"keys folded",
       // U+017F LONG S folds onto s; keys are compared after their escapes are decoded.
       "[{\"Hour\":\"1\",\"cla\xc5\xbf\xc5\xbf\":\"7b\",\"REPRESENTATIVE\":\"x\",\"r\\u004fom\":"
       "\"B12\",\"NoTe\":\"n\"}]",
       {folded}},
      {"dotless and dotted i do not fold onto i",
       "[{\"representat\xc4\xb1ve\":\"x\",\"representat\xc4\xb0ve\":\"y\"}]",
       {{}}},
      {"unknown keys skipped with their values",
       "[{\"hours\":{\"hour\":[1,{\"hour\":\"x\"}],\"n\":null},\"hour\":\"3\",\"x\":[true,1.5]}]",
       {Hour("3")}},
      {"null member leaves the field", "[{\"hour\":\"3\",\"note\":null}]", {Hour("3")}},
      {"later of two equal keys wins", "[{\"hour\":\"1\",\"HOUR\":\"2\"}]", {Hour("2")}},
      {"later null keeps the earlier value", "[{\"hour\":\"1\",\"hour\":null}]", {Hour("1")}},
      {"escapes and surrogates",
       "[{\"hour\":\"\\\"a\\\\\\/\\n\\u00e9\\ud83d\\ude00|\\ud83d|\\ude00\\ud83d\"}]",
       {Hour("\"a\\/\n\xc3\xa9\xf0\x9f\x98\x80|" + kFffd + "|" + kFffd + kFffd)}},
      {"invalid UTF-8 byte by byte",
       "[{\"hour\":\"a\xff\xe2\x82|\xed\xa0\x80|\xc3\xa9\"}]",
       {Hour("a" + kFffd + kFffd + kFffd + "|" + kFffd + kFffd + kFffd + "|\xc3\xa9")}},
  };
  for (const auto& c : cases) {
    auto got = Decode(text::Base64Encode(c.json));
    // Has to stop the test on failure, since the next line reads the decoded value.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

struct ErrorCase {
  std::string name;
  std::string json;
  std::string error;
};

// A syntax error wins over a type mismatch even when it comes later: "[{"hour":1}, x]" reports the
// x, not the number. Between mismatches the first in the text wins, so room in the first entry is
// reported before hour in the second. The text names the field's own key, so "ROOM" is reported as
// room. The byte-order mark is reported by its first byte alone, ef, shown as the character
// U+00EF.
TEST(Decode, GivesTheFirstError) {
  const std::vector<ErrorCase> cases = {
      {"member", "[{\"hour\":3}]",
       "json: cannot unmarshal number into Representation.hour of type string"},
      {"member named in its own case", "[{\"ROOM\":true}]",
       "json: cannot unmarshal bool into Representation.room of type string"},
      {"member array", "[{\"class\":[\"7b\"]}]",
       "json: cannot unmarshal array into Representation.class of type string"},
      {"member object", "[{\"note\":{}}]",
       "json: cannot unmarshal object into Representation.note of type string"},
      {"element string", "[{}, \"x\"]", "json: cannot unmarshal string into Representation"},
      {"element number", "[1]", "json: cannot unmarshal number into Representation"},
      {"element array", "[[]]", "json: cannot unmarshal array into Representation"},
      {"top-level object", "{}", "json: cannot unmarshal object into list of Representation"},
      {"top-level string", "\"[]\"", "json: cannot unmarshal string into list of Representation"},
      {"top-level bool", "false", "json: cannot unmarshal bool into list of Representation"},
      {"first of two mismatches", "[{\"hour\":\"1\",\"room\":1},{\"hour\":[]},\"x\"]",
       "json: cannot unmarshal number into Representation.room of type string"},
      {"element before a later member", "[true,{\"hour\":1}]",
       "json: cannot unmarshal bool into Representation"},
      {"syntax error after a mismatch", "[{\"hour\":1}, x]",
       "invalid character 'x' looking for beginning of value"},
      {"end of input after a mismatch", "[{\"hour\":1}", "unexpected end of JSON input"},
      {"byte-order mark", "\xef\xbb\xbf[]",
       "invalid character '\xc3\xaf' looking for beginning of value"},
      {"text after the array", "[] []", "invalid character '[' after top-level value"},
      {"empty text", "", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    auto got = Decode(text::Base64Encode(c.json));
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().text, c.error) << c.name;
  }
}

// A bad payload fails before its content is treated as JSON. Even the valid text "W10=" for "[]"
// is refused at byte 0 when a blank precedes it.
TEST(Decode, GivesTheBase64ErrorFirst) {
  // The payload is taken whole: nothing is trimmed.
  for (const std::string& payload : std::vector<std::string>{
           "--", " -", "- ", std::string(" ").append(text::Base64Encode("[]"))}) {
    auto got = Decode(payload);
    ASSERT_FALSE(got.has_value()) << payload;
    EXPECT_EQ(got.error().text, "illegal base64 data at input byte 0") << payload;
  }
  // No characters are valid base64 for no bytes, so this error comes from the JSON step instead.
  auto empty = Decode("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text, "unexpected end of JSON input");
}

TEST(LogForm, PrintableTextAsItIsTheRestEscaped) {
  const Entry example = {"3", "7b", "", "", "", "B12", ""};
  const struct {
    const char* name;
    Entries list;
    std::string_view want;
  } cases[] = {
      {"no entries", {}, "[]"},
      {"empty values", {Entry{}}, "[{      }]"},
      {"the worked example", {example}, "[{3 7b    B12 }]"},
      {"blanks, braces and brackets stay",
       {{"a b", "{x}", "", "", "", "", "]"}, Entry{}, example},
       "[{a b {x}     ]} {      } {3 7b    B12 }]"},
      {"umlauts and the euro sign stay",
       {{"", "", "", "M\xC3\xBCller", "", "", "5 \xE2\x82\xAC"}},
       "[{   M\xC3\xBCller   5 \xE2\x82\xAC}]"},
      {"a line break cannot start a line of its own",
       {{"", "", "", "", "", "", "x\n2026/01/01 00:00:00 forged"}},
       "[{      x\\n2026/01/01 00:00:00 forged}]"},
      {"tab, CR, escape and DEL",
       {{"a\tb", "\r", "\x1b[2J", "\x7f", "", "", ""}},
       "[{a\\tb \\r \\x1b[2J \\x7f   }]"},
      {"invalid UTF-8 and invisible characters",
       {{"\xff", "\xC3", "\xE2\x80\xA8", "\xC2\xA0", "", "", ""}},
       "[{\\xff \\xc3 \\u2028 \\u00a0   }]"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogForm(c.list), c.want) << c.name;
}

}  // namespace
}  // namespace plan
