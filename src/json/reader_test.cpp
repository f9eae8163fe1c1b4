/*
 * Checks JSON texts in two stages: CheckSyntax must accept a text or give its first error word for
 * word, and Cursor must then read the values out of accepted text. Three of the four cursor tests
 * assert that the syntax check passes before they build a cursor, so a mistyped text fails there
 * and not halfway through a walk. A walk enters an array or object, asks for the next element or
 * member, and reads or skips that one value before it asks again.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

// One row of an error table. In GivesTheFirstError the second field is the whole message; in
// QuotesTheOffendingByte it is only the quoted byte, and the loop adds the words around it.
struct SyntaxCase {
  std::string text;
  std::string error;
};

// Flattens the optional error to a string, so that one EXPECT_EQ covers both outcomes: an empty
// result means the text was accepted. This is unambiguous because the checker's messages are never
// empty.
std::string SyntaxError(std::string_view text) {
  auto err = CheckSyntax(text);
  return err ? err->text : "";
}

TEST(CheckSyntax, AcceptsValidText) {
  // The list holds C strings, each converted to a std::string on its turn, so a text with a zero
  // byte would be cut short here.
  for (const std::string text : {
           "[]",
           " \t\r\n[ ] \t\r\n",
           "null",
           "true",
           "false",
           "0",
           "-0",
           "12.5e+3",
           "1E-2",
           "-0.0e0",
           "\"\"",
           "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"",
           "\"\x7f\xff\xef\xbb\xbf\"",  // any byte from 0x20 up stands in a string as it is
           "{}",
           "{ \"a\" : [1, {\"b\": null}, \"x\"], \"c\": {\"d\": [[]]} }",
           "[{\"hour\":\"3\",\"class\":\"7b\"},null]",
       }) {
    EXPECT_EQ(SyntaxError(text), "") << text;
  }
}

TEST(CheckSyntax, GivesTheFirstError) {
  // Each message follows from what the checker expects at that byte. In "01" the leading zero is a
  // complete number, so the 1 is judged as a byte after the top-level value, not as a numeric
  // error. In "[1,]" the comma makes the checker expect a value, while in an object the same comma
  // makes it expect a key.
  const std::vector<SyntaxCase> cases = {
      // Text that ends too early, wherever it ends.
      {"", "unexpected end of JSON input"},
      {" \r\n\t", "unexpected end of JSON input"},
      {"[", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{\"a\":1", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"\"\\", "unexpected end of JSON input"},
      {"\"\\u12", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"1.", "unexpected end of JSON input"},
      {"1e+", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      // One row per context.
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1, }", "invalid character '}' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[{}}", "invalid character '}' after array element"},
      {"[] x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"[1.e3]", "invalid character 'e' after decimal point in numeric literal"},
      {"[1e]", "invalid character ']' in exponent of numeric literal"},
      {"1E-x", "invalid character 'x' in exponent of numeric literal"},
      {"tx", "invalid character 'x' in literal true (expecting 'r')"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fx", "invalid character 'x' in literal false (expecting 'a')"},
      {"fax", "invalid character 'x' in literal false (expecting 'l')"},
      {"falx", "invalid character 'x' in literal false (expecting 's')"},
      {"falsx", "invalid character 'x' in literal false (expecting 'e')"},
      {"nx", "invalid character 'x' in literal null (expecting 'u')"},
      {"nux", "invalid character 'x' in literal null (expecting 'l')"},
      {"nulx", "invalid character 'x' in literal null (expecting 'l')"},
      // A byte-order mark is not white space.
      {"\xef\xbb\xbf[]", "invalid character '\xc3\xaf' looking for beginning of value"},
      // The first error counts, not a later one.
      {"[x, \"\\q\"", "invalid character 'x' looking for beginning of value"},
  };
  for (const auto& c : cases) EXPECT_EQ(SyntaxError(c.text), c.error) << c.text;
}

TEST(CheckSyntax, QuotesTheOffendingByte) {
  // None of these bytes can begin a value, so the check fails on the first byte and the message
  // differs only in how that byte is quoted. The zero byte is built with a count, since a plain
  // literal would convert to an empty string and give the end-of-input error instead.
  const std::vector<SyntaxCase> cases = {
      {"\x01", "'\\x01'"},    {"\x1b", "'\\x1b'"},    {std::string(1, '\0'), "'\\x00'"},
      {"\a", "'\\a'"},        {"\v", "'\\v'"},        {"\f", "'\\f'"},
      {"\x7f", "'\\x7f'"},    {"\x80", "'\\u0080'"},  {"\x85", "'\\u0085'"},
      {"\xa0", "'\\u00a0'"},  {"\xa1", "'\xc2\xa1'"}, {"\xad", "'\\u00ad'"},
      {"\xef", "'\xc3\xaf'"}, {"\xff", "'\xc3\xbf'"}, {"'", "'\\''"},
      {"\\", "'\\\\'"},       {"~", "'~'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SyntaxError(c.text),
              "invalid character " + c.error + " looking for beginning of value")
        << c.text;
  }
  // The double quote shows as it is.
  EXPECT_EQ(SyntaxError("{\"a\":1\"b\"}"), "invalid character '\"' after object key:value pair");
}

TEST(CheckSyntax, LimitsNestingTo10000Levels) {
  // Repeats the opener, puts the inner text in the middle and repeats the closer: depth 2 with the
  // object arguments gives {"a":{"a":0}}. Objects need the inner 0 because a key must have a
  // value; arrays need nothing, as [] is complete.
  const auto nested = [](size_t depth, std::string_view open, std::string_view close,
                         std::string_view inner = "") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // The depth is compared before it is raised, so the 10000th bracket sees 9999 and passes, while
  // the 10001st sees 10000 and is refused.
  EXPECT_EQ(SyntaxError(nested(10000, "[", "]")), "");
  EXPECT_EQ(SyntaxError(nested(10001, "[", "]")), "invalid character '[' exceeded max depth");
  EXPECT_EQ(SyntaxError(nested(10000, "{\"a\":", "}", "0")), "");
  EXPECT_EQ(SyntaxError(nested(10001, "{\"a\":", "}", "0")),
            "invalid character '{' exceeded max depth");
  // Far deeper than the limit: the error, not a crash.
  EXPECT_EQ(SyntaxError(std::string(1000000, '[')), "invalid character '[' exceeded max depth");
  // Every bracket here is within the limit, so what fails is the missing rest of the text.
  EXPECT_EQ(SyntaxError(std::string(10000, '[')), "unexpected end of JSON input");
}

TEST(KindName, NamesEveryKind) {
  // WalksNestedValues builds part of its expected output from these names, so changing one can
  // break that test too.
  EXPECT_EQ(KindName(Kind::kNull), "null");
  EXPECT_EQ(KindName(Kind::kBool), "bool");
  EXPECT_EQ(KindName(Kind::kNumber), "number");
  EXPECT_EQ(KindName(Kind::kString), "string");
  EXPECT_EQ(KindName(Kind::kArray), "array");
  EXPECT_EQ(KindName(Kind::kObject), "object");
}

TEST(Cursor, ReadsStrings) {
  // U+FFFD in UTF-8, the character that stands in for whatever cannot be decoded.
  const std::string kFffd = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"\"", ""},
      {"\"plain <b>&amp;</b>\"", "plain <b>&amp;</b>"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"\\u0000\"", std::string(1, '\0')},
      {"\"\\u00e9\\u20AC\"", "\xc3\xa9\xe2\x82\xac"},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f"},
      // Surrogates: a pair joins, anything else is U+FFFD and the next escape stands alone.
      {"\"\\uD83D\\uDE00\"", "\xf0\x9f\x98\x80"},
      {"\"\\udbff\\udfff\"", "\xf4\x8f\xbf\xbf"},
      {"\"\\ud83dx\"", kFffd + "x"},
      {"\"\\ud83d\"", kFffd},
      {"\"\\ude00\\ud83d\"", kFffd + kFffd},
      {"\"\\ud83d\\ud83d\\ude00\"", kFffd + "\xf0\x9f\x98\x80"},
      {"\"\\ud83d\\u0041\"", kFffd + "A"},
      {"\"\\ud83d\\n\"", kFffd + "\n"},
      // Each byte that does not begin a valid UTF-8 sequence becomes one U+FFFD.
      {"\"a\xff"
       "b\"",
       "a" + kFffd + "b"},
      {"\"\xc3x\"", kFffd + "x"},
      {"\"\xe2\x82x\"", kFffd + kFffd + "x"},
      {"\"\xe2\x82\"", kFffd + kFffd},
      {"\"\xc0\xaf\"", kFffd + kFffd},                          // overlong
      {"\"\xe0\x80\xaf\"", kFffd + kFffd + kFffd},              // overlong
      {"\"\xed\xa0\x80\"", kFffd + kFffd + kFffd},              // an encoded surrogate
      {"\"\xf4\x90\x80\x80\"", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\"\xf0\x9f\x98\"", kFffd + kFffd + kFffd},
      {"\"\x80\xbf\"", kFffd + kFffd},
  };
  for (const auto& [text, want] : cases) {
    // Malformed UTF-8 and lone surrogates pass the grammar check, which looks only at the form of
    // strings and escapes. Replacing them is left to ReadString.
    ASSERT_EQ(SyntaxError(text), "") << text;
    Cursor cursor(text);
    // Peek reports the kind without consuming the value: ReadString still finds the whole string
    // afterwards.
    ASSERT_EQ(cursor.Peek(), Kind::kString) << text;
    EXPECT_EQ(cursor.ReadString(), want) << text;
  }
}

// Long strings are scanned many bytes at a time: the byte that ends a plain run is found
// wherever it stands.
TEST(Cursor, FindsSpecialBytesAnywhereInALongString) {
  // SkipRun takes sixteen bytes at a time where SSE2 is available and finishes byte by byte. In
  // the 42 bytes after the opening quote of the first text, positions 0 to 15 fall in the first
  // block, 16 to 31 in the second and 32 to 39 in the tail, so each path meets the special byte.
  for (size_t at = 0; at < 40; ++at) {
    const std::string before(at, 'a');
    const std::string after(40 - at, 'b');
    // 0x1f is the highest control byte, the edge of the comparison in SkipRun.
    EXPECT_EQ(SyntaxError("\"" + before + "\x1f" + after + "\""),
              "invalid character '\\x1f' in string literal")
        << at;
    // The escape ends a run for both the check and the reader. The bytes from 0x80 up end only the
    // reader's run, and 0x7f ends neither, so it must come through untouched.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\n", "\n"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xff", "\xef\xbf\xbd"},
        {"\x7f", "\x7f"},
    };
    for (const auto& [raw, decoded] : cases) {
      // The number after the string shows where the cursor stopped.
      const std::string text = "[\"" + before + raw + after + "\", 1]";
      ASSERT_EQ(SyntaxError(text), "") << at;
      Cursor cursor(text);
      cursor.EnterArray();
      ASSERT_TRUE(cursor.NextElement());
      EXPECT_EQ(cursor.ReadString(), before + decoded + after) << at;
      // A second cursor skips the string instead of decoding it. Skip has to find the same closing
      // quote, or the next element would not read as 1.
      Cursor skipping(text);
      skipping.EnterArray();
      ASSERT_TRUE(skipping.NextElement());
      skipping.Skip();
      ASSERT_TRUE(skipping.NextElement());
      EXPECT_EQ(skipping.ReadNumber(), "1") << at;
    }
  }
}

// Walks a whole answer the way a caller does, skipping what it does not want.
TEST(Cursor, WalksNestedValues) {
  const std::string text =
      " { \"errcode\" : \"M_FORBIDDEN\", \"nested\": {\"a\": [1, {\"]\": \"}\"}, \"\\\"[\"]},"
      " \"retry_after_ms\": -1.5e3, \"soft_logout\": true, \"x\": false, \"n\": null,"
      " \"list\": [ \"a\" , [ ], {} ], \"e\\u0072ror\": \"Bad \\\"x\\\"\" } ";
  ASSERT_EQ(SyntaxError(text), "");
  Cursor cursor(text);
  ASSERT_EQ(cursor.Peek(), Kind::kObject);
  cursor.EnterObject();
  std::string key;
  std::vector<std::string> seen;
  // Each branch below consumes exactly one value, which leaves the cursor ready for the next
  // member. A branch that only peeked would leave the value in the way.
  while (cursor.NextMember(key)) {
    const Kind kind = cursor.Peek();
    std::string value;
    if (key == "nested") {
      // The raw text keeps its inner spaces and escapes as written, but not the space between the
      // colon and the value.
      value = cursor.ReadRaw();
    } else if (key == "list") {
      cursor.EnterArray();
      while (cursor.NextElement()) {
        // Peek does not move past the element, so the Skip after it is needed even though the kind
        // is already known.
        value += std::string(KindName(cursor.Peek())) + ",";
        cursor.Skip();
      }
    } else if (kind == Kind::kString) {
      value = cursor.ReadString();
    } else if (kind == Kind::kNumber) {
      // Numbers come back as their source text: -1.5e3 stays as it is and is not turned into
      // -1500.
      value = cursor.ReadNumber();
    } else if (kind == Kind::kBool) {
      value = cursor.ReadBool() ? "yes" : "no";
    } else {
      // In this text only the null gets here, as the array and the object are caught by their
      // keys.
      value = KindName(kind);
      cursor.Skip();
    }
    seen.push_back(key + "=" + value);
  }
  // Members are expected in source order. The extra parentheses keep the preprocessor from taking
  // the commas in the braces as macro arguments.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "errcode=M_FORBIDDEN", "nested={\"a\": [1, {\"]\": \"}\"}, \"\\\"[\"]}",
                      "retry_after_ms=-1.5e3", "soft_logout=yes", "x=no", "n=null",
                      "list=string,array,object,", "error=Bad \"x\""}));
}

TEST(Cursor, ReadsScalarsAtTheTop) {
  // The spaces on both sides must not end up in the number's text.
  Cursor number("  42 ");
  EXPECT_EQ(number.Peek(), Kind::kNumber);
  EXPECT_EQ(number.ReadNumber(), "42");
  Cursor null("null");
  EXPECT_EQ(null.Peek(), Kind::kNull);
  Cursor array("[[[\"x\"]],7]");
  array.EnterArray();
  ASSERT_TRUE(array.NextElement());
  // One call passes the whole of [["x"]], however deep it goes, and stops before the comma.
  array.Skip();
  ASSERT_TRUE(array.NextElement());
  EXPECT_EQ(array.ReadNumber(), "7");
  // The closing bracket ends the loop condition that callers rely on.
  EXPECT_FALSE(array.NextElement());
}

}  // namespace
}  // namespace json
