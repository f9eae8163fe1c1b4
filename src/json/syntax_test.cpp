/*
 * Checks CheckSyntax through its own header, without the cursor: valid texts must give no error,
 * and broken ones must give the exact message for the first fault. Tables of rows cover the places
 * where a text can end or go wrong and the way the offending byte is quoted, and generated texts
 * cover the nesting limit. The comparisons are on whole strings, so any change of wording in the
 * checker shows up here.
 */
#include "json/syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

// A text and what is expected of it: the full message in one table, only the quoted byte in the
// other.
struct SyntaxCase {
  std::string text;
  std::string error;
};

// Gives the error's text, or an empty string when there is no error, so accepted and refused texts
// can be compared in the same way.
std::string SyntaxError(std::string_view text) {
  auto err = CheckSyntax(text);
  return err ? err->text : "";
}

TEST(CheckSyntax, AcceptsValidText) {
  // Between them these reach each kind of value, each simple escape, and numbers with and without
  // fraction and exponent. White space is tried before, inside and after an array.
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
  // In "[{}}" the inner object closes properly and the checker returns to level 0, which it
  // recorded as an array. It therefore wants a comma or ']' there and reports the second brace as
  // a byte after an array element. In "[1e]" the sign may be left out but a digit may not, so the
  // bracket is blamed on the exponent.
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
  // The text is streamed so that a failure shows which row it came from.
  for (const auto& c : cases) EXPECT_EQ(SyntaxError(c.text), c.error) << c.text;
}

TEST(CheckSyntax, QuotesTheOffendingByte) {
  const std::vector<SyntaxCase> cases = {
      {"\x01", "'\\x01'"},    {"\x1b", "'\\x1b'"},    {std::string(1, '\0'), "'\\x00'"},
      {"\a", "'\\a'"},        {"\v", "'\\v'"},        {"\f", "'\\f'"},
      {"\x7f", "'\\x7f'"},    {"\x80", "'\\u0080'"},  {"\x85", "'\\u0085'"},
      {"\xa0", "'\\u00a0'"},  {"\xa1", "'\xc2\xa1'"}, {"\xad", "'\\u00ad'"},
      {"\xef", "'\xc3\xaf'"}, {"\xff", "'\xc3\xbf'"}, {"'", "'\\''"},
      {"\\", "'\\\\'"},       {"~", "'~'"},
  };
  for (const auto& c : cases) {
    // The row supplies the quotes as well as the byte, so only the fixed words are added here.
    EXPECT_EQ(SyntaxError(c.text),
              "invalid character " + c.error + " looking for beginning of value")
        << c.text;
  }
  // The double quote shows as it is.
  EXPECT_EQ(SyntaxError("{\"a\":1\"b\"}"), "invalid character '\"' after object key:value pair");
}

TEST(CheckSyntax, LimitsNestingTo10000Levels) {
  // Builds depth openers, the inner text and as many closers, so the result is balanced and only
  // its depth can be at fault.
  const auto nested = [](size_t depth, std::string_view open, std::string_view close,
                         std::string_view inner = "") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // The last accepted depth and the first refused one are tested side by side, for arrays and then
  // for objects, since both count against the same limit.
  EXPECT_EQ(SyntaxError(nested(10000, "[", "]")), "");
  EXPECT_EQ(SyntaxError(nested(10001, "[", "]")), "invalid character '[' exceeded max depth");
  EXPECT_EQ(SyntaxError(nested(10000, "{\"a\":", "}", "0")), "");
  // The message names the brace that would open level 10001; the checker never gets to the key
  // behind it.
  EXPECT_EQ(SyntaxError(nested(10001, "{\"a\":", "}", "0")),
            "invalid character '{' exceeded max depth");
  // Far deeper than the limit: the error, not a crash.
  EXPECT_EQ(SyntaxError(std::string(1000000, '[')), "invalid character '[' exceeded max depth");
  // Exactly at the limit no bracket is refused, so the checker runs on to the end and reports that
  // instead.
  EXPECT_EQ(SyntaxError(std::string(10000, '[')), "unexpected end of JSON input");
}

}  // namespace
}  // namespace json
