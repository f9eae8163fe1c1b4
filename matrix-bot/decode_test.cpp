/*
 * Pins down how a payload becomes a list of entries, which error is reported when it cannot, and
 * how a list is written to the log. The JSON cases are kept as plain text and encoded by the local
 * Base64 helper just before the call, so they stay readable; the base64 failures pass their
 * payloads directly. PrintTo stands outside the unnamed namespace, in the namespace of
 * Representation, because GoogleTest finds it there by argument-dependent lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "matrix-bot/representation.h"

namespace matrixbot {

// Shows every field, so that a failing comparison says which one differs.
void PrintTo(const Representation& r, std::ostream* os) {
  *os << "{Hour=\"" << r.Hour << "\" Class=\"" << r.Class << "\" Representative=\""
      << r.Representative << "\" Teacher=\"" << r.Teacher << "\" Subject=\"" << r.Subject
      << "\" Room=\"" << r.Room << "\" Note=\"" << r.Note << "\"}";
}

namespace {

// Encodes three bytes at a time as four letters, padding the last group. For "[]" the group has n
// = 2 and bits = 0x5B5D00, whose first three six-bit parts are 22, 53 and 52, giving "W10=".
std::string Base64(std::string_view plain) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < plain.size(); i += 3) {
    const size_t n = std::min<size_t>(3, plain.size() - i);
    uint32_t bits = 0;
    for (size_t j = 0; j < 3; ++j) {
      // Missing bytes count as zero so that the shifts below stay the same for a short group. The
      // cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the bits
      // before them.
      bits = bits << 8 | (j < n ? static_cast<unsigned char>(plain[i + j]) : 0);
    }
    for (size_t j = 0; j < 4; ++j) {
      // n bytes need n + 1 letters; the remaining places of the four are padding.
      out += j <= n ? kAlphabet[(bits >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return out;
}

// An entry with just the hour set, for cases where the other fields must stay empty.
Representation Hour(std::string value) {
  Representation r;
  r.Hour = std::move(value);
  return r;
}

struct DecodeCase {
  std::string name;
  std::string json;
  Representations want;
};

TEST(Base64DecodeAndUnmarshal, DecodesRecords) {
  Representation full{"3", "7b", "Ms A", "Mr B", "Maths", "B12", "<b>&amp;"};
  // Teacher and Subject stay empty because the case with folded keys does not mention them.
  Representation folded;
  folded.Hour = "1";
  folded.Class = "7b";
  folded.Representative = "x";
  folded.Room = "B12";
  folded.Note = "n";
  // U+FFFD in UTF-8, expected once for each lone surrogate escape and once for each byte of an
  // invalid sequence, not once per sequence.
  const std::string kFffd = "\xef\xbf\xbd";
  // A null or empty object in the array still yields an empty entry, so positions are kept, while
  // a null at the top gives an empty list. In the surrogate case, d83d and de00 join as 0x10000 +
  // (0x3D << 10) + 0x200 = U+1F600; the same halves alone or in reverse order do not join.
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
    auto got = Base64DecodeAndUnmarshal(Base64(c.json));
    // Stops the test before the result is dereferenced, since there is no list to read after an
    // error.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

struct ErrorCase {
  std::string name;
  std::string json;
  std::string error;
};

TEST(Base64DecodeAndUnmarshal, GivesTheFirstError) {
  // Type mismatches are reported in text order, but a syntax error anywhere wins over a mismatch
  // before it, so the whole text has to be checked before a mismatch is returned. Messages name
  // the field in lower case even when the key was written as ROOM. The first byte of the
  // byte-order mark, EF, is shown as the character U+00EF, hence the two bytes C3 AF.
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
    auto got = Base64DecodeAndUnmarshal(Base64(c.json));
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().text, c.error) << c.name;
  }
}

// SendMessage skips a day only for an argument of exactly "-", so a dash with a space beside it
// reaches the decoder and must fail there. In the last payload a leading space spoils otherwise
// valid base64.
TEST(Base64DecodeAndUnmarshal, GivesTheBase64ErrorFirst) {
  // The payload is taken whole: nothing is trimmed.
  for (const std::string& payload :
       std::vector<std::string>{"--", " -", "- ", " " + Base64("[]")}) {
    auto got = Base64DecodeAndUnmarshal(payload);
    ASSERT_FALSE(got.has_value()) << payload;
    EXPECT_EQ(got.error().text, "illegal base64 data at input byte 0") << payload;
  }
  // An empty payload is valid base64 for an empty text, so the error comes from the JSON step.
  auto empty = Base64DecodeAndUnmarshal("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text, "unexpected end of JSON input");
}

TEST(LogForm, WritesValuesAsTheyAre) {
  Representation example;
  example.Hour = "3";
  example.Class = "7b";
  example.Room = "B12";
  // Holds a space, braces, a line break and a bracket, the characters that the log form uses
  // itself or that would break its line; they are expected unescaped.
  Representation odd;
  odd.Hour = "a b";
  odd.Class = "{x}";
  odd.Note = "line\nbreak]";
  EXPECT_EQ(LogForm({}), "[]");
  // Seven empty values still have their six separating spaces, so a missing field shows as a wider
  // gap: in the next check, four spaces stand between 7b and B12 for three empty fields.
  EXPECT_EQ(LogForm({Representation{}}), "[{      }]");
  EXPECT_EQ(LogForm({example}), "[{3 7b    B12 }]");
  EXPECT_EQ(LogForm({odd, Representation{}, example}),
            "[{a b {x}     line\nbreak]} {      } {3 7b    B12 }]");
}

}  // namespace
}  // namespace matrixbot
