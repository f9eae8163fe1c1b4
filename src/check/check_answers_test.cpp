/*
 * Feeds JSON texts to the decoders of a homeserver's answers and compares the decoded values, or
 * the error texts, letter for letter; no request is made. A decoder returns either a value or an
 * error, so the tests first assert which of the two is there and then look inside. The power level
 * tests run through tables of cases. The tests of the list answers call one decoder after another
 * and fix what a missing member, an empty list and a wrong JSON type lead to.
 */
#include "check/check_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace check {
namespace {

// One content of the power levels state, with the two levels that must come out of it; name is
// printed when a row fails.
struct LevelCase {
  const char* name;
  std::string_view content;
  int64_t bot;      // the level of @bot:h
  int64_t message;  // what m.room.message needs
};

// A listed entry wins over the default, and 0 is what remains when there is neither. In the third
// row @bot:h has 50 of its own, so users_default 10 does not count. In the fourth it is not listed
// and gets 5, and m.room.message, missing beside m.room.name, needs 20.
TEST(PowerLevelsTest, MapEntryElseDefault) {
  const LevelCase cases[] = {
      {"no members: both defaults 0", "{}", 0, 0},
      {"null content", "null", 0, 0},
      {"user and event listed",
       R"({"users":{"@bot:h":50,"@x:h":100},"users_default":10,"events":{"m.room.message":50},)"
       R"("events_default":0})",
       50, 50},
      {"defaults when not listed",
       R"({"users":{"@x:h":100},"users_default":5,"events":{"m.room.name":50},"events_default":20})",
       5, 20},
      {"string levels of older rooms", R"({"users":{"@bot:h":"30"},"events_default":"-1"})", 30,
       -1},
      {"unknown members skipped", R"({"ban":50,"notifications":{"room":50},"users_default":1})", 1,
       0},
  };
  for (const auto& c : cases) {
    auto levels = DecodePowerLevels(c.content);
    // The message after the assertion is built on failure alone, so error() is not called on a
    // decoded value. A row that does not decode ends the whole test, because the lines below read
    // through levels.
    ASSERT_TRUE(levels.has_value()) << c.name << ": " << levels.error().text;
    EXPECT_EQ(levels->UserLevel("@bot:h"), c.bot) << c.name;
    EXPECT_EQ(levels->EventLevel("m.room.message"), c.message) << c.name;
  }
}

// The error names the path to the refused member, down to the user ID. A quoted number decodes in
// the test above, but "x" is no number and 1.5 no integer, and both are repeated in the text.
TEST(PowerLevelsTest, ErrorTexts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"users":{"@bot:h":1.5}})", "power level 1.5 of PowerLevels.users.@bot:h is no integer"},
      {R"({"events_default":"x"})", "power level x of PowerLevels.events_default is no integer"},
      {R"({"users":[]})", "json: cannot unmarshal array into PowerLevels.users of type object"},
      {R"({"users_default":true})",
       "json: cannot unmarshal bool into PowerLevels.users_default of type int"},
      {R"([])", "json: cannot unmarshal array into PowerLevels"},
      {R"({"users":)", "unexpected end of JSON input"},
  };
  for (const auto& [content, want] : cases) {
    auto levels = DecodePowerLevels(content);
    ASSERT_FALSE(levels.has_value()) << content;
    EXPECT_EQ(levels.error().text, want);
  }
}

TEST(CheckAnswersTest, ListsAndStrings) {
  // The member unstable_features is skipped, and the versions keep the order they have in the
  // answer.
  auto versions = DecodeVersionsAnswer(R"({"versions":["r0.6.1","v1.1"],"unstable_features":{}})");
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(*versions, (std::vector<std::string>{"r0.6.1", "v1.1"}));

  auto joined = DecodeJoinedRoomsAnswer(R"({"joined_rooms":[]})");
  ASSERT_TRUE(joined.has_value());
  EXPECT_TRUE(joined->empty());

  // The rooms invited to are the member names under invite: !j:h stands under join and is left
  // out, while !b:h counts although its object is empty.
  auto invited = DecodeInvitedRooms(
      R"({"next_batch":"s1","rooms":{"join":{"!j:h":{}},"invite":{"!a:h":{"invite_state":)"
      R"({"events":[]}},"!b:h":{}}}})");
  ASSERT_TRUE(invited.has_value());
  EXPECT_EQ(*invited, (std::vector<std::string>{"!a:h", "!b:h"}));

  // An answer without rooms is a success with an empty list, not an error.
  auto noRooms = DecodeInvitedRooms(R"({"next_batch":"s1"})");
  ASSERT_TRUE(noRooms.has_value());
  EXPECT_TRUE(noRooms->empty());

  // A flow without a type yields an empty string, so four flows give four entries; the identity
  // providers of the first are skipped.
  auto flows = DecodeLoginFlowsAnswer(
      R"({"flows":[{"type":"m.login.sso","identity_providers":[{"id":"x"}]},)"
      R"({"type":"m.login.token"},{"type":"m.login.password"},{}]})");
  ASSERT_TRUE(flows.has_value());
  EXPECT_EQ(*flows,
            (std::vector<std::string>{"m.login.sso", "m.login.token", "m.login.password", ""}));
  auto noFlows = DecodeLoginFlowsAnswer("{}");
  ASSERT_TRUE(noFlows.has_value());
  EXPECT_TRUE(noFlows->empty());

  auto algorithm = DecodeEncryptionAlgorithm(R"({"algorithm":"m.megolm.v1.aes-sha2"})");
  ASSERT_TRUE(algorithm.has_value());
  EXPECT_EQ(*algorithm, "m.megolm.v1.aes-sha2");
}

// These calls take error() straight from the result, which is allowed because each text must fail
// to decode. A wrong list is reported as type []string, a wrong item in it as type string.
TEST(CheckAnswersTest, MismatchTexts) {
  EXPECT_EQ(DecodeVersionsAnswer(R"({"versions":"r0.6.1"})").error().text,
            "json: cannot unmarshal string into VersionsAnswer.versions of type []string");
  EXPECT_EQ(DecodeVersionsAnswer(R"({"versions":[1]})").error().text,
            "json: cannot unmarshal number into VersionsAnswer.versions of type string");
  // A web page in place of JSON fails at its first character.
  EXPECT_EQ(DecodeVersionsAnswer("<html>").error().text,
            "invalid character '<' looking for beginning of value");
  EXPECT_EQ(DecodeInvitedRooms(R"({"rooms":{"invite":[]}})").error().text,
            "json: cannot unmarshal array into SyncAnswer.rooms.invite of type object");
  // The same path is tried at three depths: flows itself, an item of it, and the item's type. An
  // item's position does not appear in the path.
  EXPECT_EQ(DecodeLoginFlowsAnswer(R"({"flows":{}})").error().text,
            "json: cannot unmarshal object into LoginFlowsAnswer.flows of type []object");
  EXPECT_EQ(DecodeLoginFlowsAnswer(R"({"flows":["m.login.password"]})").error().text,
            "json: cannot unmarshal string into LoginFlowsAnswer.flows of type object");
  EXPECT_EQ(DecodeLoginFlowsAnswer(R"({"flows":[{"type":true}]})").error().text,
            "json: cannot unmarshal bool into LoginFlowsAnswer.flows.type of type string");
}

}  // namespace
}  // namespace check
