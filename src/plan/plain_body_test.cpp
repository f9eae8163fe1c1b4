// The plain body of composed messages, from the one-pass conversion of our own markup, against
// the HTML5 parse of the same HTML, on entries of random values mixing every kind of character.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "event/own_markup.h"
#include "event/plain_text.h"
#include "event/render.h"
#include "plan/compose.h"
#include "plan/entry.h"
#include "testsupport/own_part.h"

namespace {

using namespace std::string_view_literals;

struct CharacterClass {
  const char* name;
  std::vector<std::string_view> pieces;
  bool parsed;  // sends the message to the parse: the one-pass conversion refuses it
};

const CharacterClass kClasses[] = {
    {"letters", {"a"sv, "Z"sv, "7"sv, "\xC3\xA4"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv}, false},
    {"markup characters", {"<"sv, ">"sv, "&"sv, "\""sv, "'"sv, "<b>"sv, "</b>"sv, "<br>"sv}, false},
    {"references", {"&amp;"sv, "&lt;"sv, "&gt;"sv, "&#34;"sv, "&#39;"sv, "&nbsp;"sv}, false},
    {"ascii white space", {" "sv, "\t"sv, "\n"sv, "\r"sv, "\r\n"sv, "\v"sv, "\f"sv}, false},
    {"unicode white space",
     {"\xC2\x85"sv, "\xC2\xA0"sv, "\xE1\x9A\x80"sv, "\xE2\x80\x80"sv, "\xE2\x80\x8A"sv,
      "\xE2\x80\xA8"sv, "\xE2\x80\xA9"sv, "\xE2\x80\xAF"sv, "\xE2\x81\x9F"sv, "\xE3\x80\x80"sv},
     false},
    {"nul", {"\0"sv}, false},
    {"shielded controls",
     {"\x01"sv, "\x08"sv, "\x0E"sv, "\x1F"sv, "\x7F"sv, "\xC2\x80"sv, "\xC2\x9F"sv},
     false},
    {"noncharacters",
     {"\xEF\xB7\x90"sv, "\xEF\xB7\xAF"sv, "\xEF\xBF\xBE"sv, "\xEF\xBF\xBF"sv, "\xF0\x9F\xBF\xBE"sv,
      "\xF4\x8F\xBF\xBF"sv},
     false},
    {"long runs",
     {"                "sv, "\t\t\t\t\t\t"sv, "\n\n\n\n"sv, "xxxxxxxxxxxxxxxxxxxxxxx"sv},
     false},
    {"private characters the shield uses",
     {"\xF4\x8F\xB8\x80"sv, "\xF4\x8F\xBC\x8B"sv, "\xF4\x8F\xBE\x85"sv, "\xF4\x8F\xBE\xA0"sv,
      "\xF4\x8F\xB0\x81"sv},
     false},
    {"invalid utf-8", {"\xFF"sv, "\x80"sv, "\xE2\x82"sv, "\xC0\x80"sv, "\xED\xA0\x80"sv}, true},
};

class Values {
 public:
  explicit Values(std::uint32_t seed) : random_(seed) {}

  // A value of up to 12 pieces from the classes up to `classes`, empty now and then.
  std::string Make(std::size_t classes) {
    std::string value;
    const std::size_t pieces = Pick(4) == 0 ? 0 : Pick(13);
    for (std::size_t k = 0; k < pieces; ++k) {
      const CharacterClass& c = kClasses[Pick(classes)];
      value.append(c.pieces[Pick(c.pieces.size())]);
    }
    return value;
  }

  plan::Entry Entry(std::size_t classes) {
    plan::Entry entry;
    for (const plan::Field& field : plan::kFields) entry.*field.member = Make(classes);
    return entry;
  }

  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

 private:
  std::mt19937 random_;
};

TEST(PlainBodyTest, OnePassGivesWhatTheParseGivesOnComposedMessages) {
  constexpr std::size_t kOwnMarkupClasses = std::size(kClasses) - 1;
  Values values(20240917);
  int compared = 0, parsed = 0;
  for (int m = 0; m < 3000; ++m) {
    // Every fourth message may hold a character that sends it to the parse.
    const std::size_t classes = m % 4 == 3 ? std::size(kClasses) : kOwnMarkupClasses;
    plan::Entries today, nextDay;
    for (std::size_t n = values.Pick(3); n > 0; --n) today.push_back(values.Entry(classes));
    for (std::size_t n = values.Pick(3) + (today.empty() ? 1 : 0); n > 0; --n) {
      nextDay.push_back(values.Entry(classes));
    }
    const event::MessageContent content = event::Render(plan::Compose(today, nextDay));
    const std::string want = event::HtmlToPlainByParse(content.formattedBody);
    ASSERT_EQ(content.body, want) << "message " << m << ": " << content.formattedBody;
    std::string fast;
    if (event::AppendOwnMarkupPlain(content.formattedBody, fast)) {
      ++compared;
    } else {
      ++parsed;
      ASSERT_EQ(classes, std::size(kClasses))
          << "refused without a reason: " << content.formattedBody;
    }
  }
  // The one-pass conversion takes every message of our own characters, and the sample holds
  // messages of both kinds.
  EXPECT_GE(compared, 2250);
  EXPECT_GT(parsed, 100);
}

// A field's value decides only its own part of the plain body: one field set to a private
// character the shield uses, among values of every kind in the other fields.
TEST(PlainBodyTest, NoFieldChangesAnotherFieldsText) {
  const std::string_view own[] = {"\xF4\x8F\xB8\x80"sv, "\xF4\x8F\xBC\x81"sv, "\xF4\x8F\xBC\x8B"sv,
                                  "\xF4\x8F\xBE\x85"sv, "\xF4\x8F\xBE\xA0"sv, "\xF4\x8F\xB0\x81"sv};
  Values values(20261221);
  for (int m = 0; m < 600; ++m) {
    const plan::Entry entry = values.Entry(std::size(kClasses));
    const plan::Field& field = plan::kFields[m % plan::kFields.size()];
    ASSERT_TRUE(testsupport::OnlyItsOwnPartChanges(entry, field, own[m % std::size(own)]))
        << "message " << m << ", field " << field.key;
  }
}

}  // namespace
