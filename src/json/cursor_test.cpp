/*
 * Drives the pull reader by hand over texts that Parse has accepted and compares what it yields:
 * decoded strings, raw slices, numbers, booleans and kind names. Parse runs the grammar check
 * first, so the test of control bytes inspects its error instead of a cursor. A cursor keeps only
 * a view of its text and a position, so each text here outlives the cursor reading it, and every
 * read must start where the previous one ended.
 */
#include "json/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

TEST(KindName, NamesEveryKind) {
  EXPECT_EQ(KindName(Kind::kNull), "null");
  EXPECT_EQ(KindName(Kind::kBool), "bool");
  EXPECT_EQ(KindName(Kind::kNumber), "number");
  EXPECT_EQ(KindName(Kind::kString), "string");
  EXPECT_EQ(KindName(Kind::kArray), "array");
  EXPECT_EQ(KindName(Kind::kObject), "object");
}

TEST(Cursor, ReadsStrings) {
  const std::string kFffd = "\xef\xbf\xbd";
  // Each pair is a whole JSON text, quotes included, and the bytes ReadString should give. The
  // first joined pair works out as 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The zero byte needs
  // the counted std::string constructor, because a plain literal would end at it.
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
      // The low range ends at U+DFFF: the unit after it pairs with nothing.
      {"\"\\ud83d\\udfff\"", "\xf0\x9f\x9f\xbf"},
      {"\"\\ud83d\\ue000\"", kFffd + "\xee\x80\x80"},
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
    auto cursor = Parse(text);
    ASSERT_TRUE(cursor.has_value()) << text << ": " << cursor.error().text;
    ASSERT_EQ(cursor->Peek(), Kind::kString) << text;
    EXPECT_EQ(cursor->ReadString(), want) << text;
  }
}

// Long strings are scanned many bytes at a time: the byte that ends a plain run is found
// wherever it stands.
TEST(Cursor, FindsSpecialBytesAnywhereInALongString) {
  // With SSE2 the scan takes sixteen bytes at a time while that many remain. The special byte
  // falls in the first block for 0 to 15, in the second for 16 to 31, and in the byte-by-byte tail
  // from 32 on.
  for (size_t at = 0; at < 40; ++at) {
    const std::string before(at, 'a');
    const std::string after(40 - at, 'b');
    // 0x1F is the highest byte the grammar check refuses as a control character.
    auto refused = Parse("\"" + before + "\x1f" + after + "\"");
    ASSERT_FALSE(refused.has_value()) << at;
    EXPECT_EQ(refused.error().text, "invalid character '\\x1f' in string literal") << at;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\n", "\n"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xff", "\xef\xbf\xbd"},
        {"\x7f", "\x7f"},
    };
    for (const auto& [raw, decoded] : cases) {
      // The 1 after the string shows whether the cursor stopped exactly past the closing quote.
      const std::string text = "[\"" + before + raw + after + "\", 1]";
      auto cursor = Parse(text);
      ASSERT_TRUE(cursor.has_value()) << at;
      cursor->EnterArray();
      ASSERT_TRUE(cursor->NextElement());
      EXPECT_EQ(cursor->ReadString(), before + decoded + after) << at;
      // A fresh cursor over the same text, since Skip finds the closing quote without decoding and
      // its scan does not stop at bytes from 0x80 up.
      Cursor skipping = *Parse(text);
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
  auto parsed = Parse(text);
  ASSERT_TRUE(parsed.has_value());
  Cursor& cursor = *parsed;
  ASSERT_EQ(cursor.Peek(), Kind::kObject);
  cursor.EnterObject();
  std::string key;
  std::vector<std::string> seen;
  // Each branch below must consume exactly one value, or the next NextMember would start in the
  // middle of it.
  while (cursor.NextMember(key)) {
    const Kind kind = cursor.Peek();
    std::string value;
    if (key == "nested") {
      value = cursor.ReadRaw();
    } else if (key == "list") {
      cursor.EnterArray();
      while (cursor.NextElement()) {
        value += std::string(KindName(cursor.Peek())) + ",";
        // Peek passes only white space. Without this Skip, NextElement would find the same element
        // again and the loop would never end.
        cursor.Skip();
      }
    } else if (kind == Kind::kString) {
      value = cursor.ReadString();
    } else if (kind == Kind::kNumber) {
      value = cursor.ReadNumber();
    } else if (kind == Kind::kBool) {
      value = cursor.ReadBool() ? "yes" : "no";
    } else {
      // Only the null member gets here; it has no read method of its own, so Skip moves past it.
      value = KindName(kind);
      cursor.Skip();
    }
    seen.push_back(key + "=" + value);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "errcode=M_FORBIDDEN", "nested={\"a\": [1, {\"]\": \"}\"}, \"\\\"[\"]}",
                      "retry_after_ms=-1.5e3", "soft_logout=yes", "x=no", "n=null",
                      "list=string,array,object,", "error=Bad \"x\""}));
}

TEST(Cursor, ReadsScalarsAtTheTop) {
  Cursor number = *Parse("  42 ");
  EXPECT_EQ(number.Peek(), Kind::kNumber);
  EXPECT_EQ(number.ReadNumber(), "42");
  Cursor null = *Parse("null");
  EXPECT_EQ(null.Peek(), Kind::kNull);
  Cursor array = *Parse("[[[\"x\"]],7]");
  array.EnterArray();
  ASSERT_TRUE(array.NextElement());
  // Depth climbs to 2 and returns to 0 at the second closing bracket, which leaves the cursor at
  // the comma before 7.
  array.Skip();
  ASSERT_TRUE(array.NextElement());
  EXPECT_EQ(array.ReadNumber(), "7");
  EXPECT_FALSE(array.NextElement());
}

}  // namespace
}  // namespace json
