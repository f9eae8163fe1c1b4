/*
 * Checks Base64Decode against a table of inputs with their expected bytes, and against a table of
 * faulty inputs with the byte offset the error text must name. Base64Encode is checked with fixed
 * pairs, then by decoding its output again. The table loops print the input, the encoded text or
 * the rule of the row on failure, which tells the rows apart.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

struct DecodeCase {
  std::string input;
  std::string decoded;
};

// "TR==" gives the same byte as "TQ==": T is 19 and R is 17, bits 010011 010001, of which the
// first eight make 0x4D, "M", and the last four are dropped.
TEST(Base64Decode, DecodesPaddedStandardAlphabet) {
  const std::vector<DecodeCase> cases = {
      {"", ""},
      {"\r\n\r\n", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWFuTWE=", "ManMa"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      // Line breaks anywhere, inside a group and around the padding too.
      {"\r\nT\rW\nFu\r\n", "Man"},
      {"TWFu\r\nTQ=\r\n=\r\n", "ManM"},
      {"TWE\n=", "Ma"},
      // The low bits left over in the last group are ignored.
      {"TR==", "M"},
      {"TWF=", "Ma"},
  };
  for (const auto& c : cases) {
    auto got = Base64Decode(c.input);
    ASSERT_TRUE(got.has_value()) << c.input << ": " << got.error().text;
    EXPECT_EQ(*got, c.decoded) << c.input;
  }
}

TEST(Base64Decode, BreaksIntoCrLfLinesDecodeAsOneLine) {
  std::string plain;
  for (int i = 0; i < 256; ++i) plain += static_cast<char>(i);
  // The 256 bytes in 76-character lines, as mail and many tools write them.
  const std::string oneLine =
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNE"
      "RUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJ"
      "iouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3O"
      "z9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
  std::string lines;
  // The 344 characters make four lines of 76 and one of 40. As 76 is a multiple of 4, each break
  // falls between two groups, and the last one follows the padding.
  for (size_t i = 0; i < oneLine.size(); i += 76) lines += oneLine.substr(i, 76) + "\r\n";
  auto a = Base64Decode(oneLine);
  auto b = Base64Decode(lines);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, plain);
  EXPECT_EQ(*b, plain);
}

struct ErrorCase {
  std::string rule;
  std::string input;
  size_t offset;
};

// An offset names the rejected byte, with some exceptions. A letter where the second "=" belongs
// is reported one byte earlier: "TQ=A" gives 2. Input that ends inside a group gives its length
// less the characters that group holds, so "TWFuTW\r\nF" gives 9 - 3 = 6 though the group starts
// at 4. An end where the second "=" is due gives the full length.
TEST(Base64Decode, GivesTheOffsetOfTheFault) {
  const std::vector<ErrorCase> cases = {
      {"blank first", " -", 0},
      {"leading blank", " TWFu", 0},
      {"trailing blank", "- ", 0},
      {"two minus signs", "--", 0},
      {"blank inside a group", "TW Fu", 2},
      {"tab after a group", "TWFu\t", 4},
      {"line breaks count in offsets", "\r\nTW\r\n\x01u", 6},
      {"URL-safe alphabet", "PDw_Pz4-", 3},
      {"URL-safe minus first", "PDw-Pz4_", 3},
      {"NUL byte", std::string("TW\0u", 4), 2},
      {"non-ASCII byte", "TWF\xc3\xa9", 3},
      {"padding as first character", "=AAA", 0},
      {"padding first in a later group", "TWFu=AAA", 4},
      {"padding as second character", "T===", 1},
      {"padding second after a line break", "T\r\n=", 3},
      {"end after padding in third place", "TQ=", 3},
      {"end after padding and line breaks", "TQ=\r\n", 5},
      {"letter after padding in third place", "TQ=A", 2},
      {"letter after padding and a line break", "TQ=\nA", 3},
      {"trailing data after ==", "TQ==A", 4},
      {"trailing data after =", "TWE=TWFu", 4},
      {"trailing data after line breaks", "TQ==\r\n\r\nx", 8},
      {"third padding character", "TQ===", 4},
      {"two padded payloads joined", "TWE=TQ==", 4},
      {"one character left", "T", 0},
      {"unfinished last group", "TWFuTWF", 4},
      {"unfinished group of two", "TWFuTW", 4},
      {"unfinished group with a line break", "TWFuTW\r\nF", 6},
      {"unfinished group then line breaks", "TWFuT\r\n", 6},
  };
  for (const auto& c : cases) {
    auto got = Base64Decode(c.input);
    ASSERT_FALSE(got.has_value()) << c.rule;
    EXPECT_EQ(got.error().text, "illegal base64 data at input byte " + std::to_string(c.offset))
        << c.rule;
  }
}

TEST(Base64Encode, RoundTripsEveryLengthOfTheLastGroup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xfb\xff\xbf", "+/+/"}};
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64Encode(plain), encoded) << encoded;
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Steps of 37 leave remainders 0, 1 and 2 by turns when divided by 3, so the lengths 0 to 222
  // reach a last group with no, one and two bytes left over.
  for (size_t n = 0; n <= bytes.size(); n += 37) {
    auto back = Base64Decode(Base64Encode(bytes.substr(0, n)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bytes.substr(0, n));
  }
}

}  // namespace
}  // namespace text
