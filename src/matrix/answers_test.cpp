/*
 * Runs the answer decoders and the status error builder on literal bodies and compares the
 * resulting fields or the full error text. The wording is part of what is tested, because these
 * texts end up in front of the operator. Most tests are tables that turn success and failure into
 * one string, so a body that decodes when it should fail shows up as an ordinary difference. No
 * server or transport takes part: an http::Answer is filled in by hand where one is needed.
 */
#include "matrix/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace matrix {
namespace {

// One answer with a status outside 2xx. The expected text holds only what follows the method and
// path, which are the same for all rows.
struct StatusCase {
  const char* name;
  int status;
  const char* statusText;
  std::string_view body;
  std::string_view want;
};

TEST(StatusErrorTest, ErrorObjectOrStatusText) {
  const std::string_view login = "failed to POST /_matrix/client/r0/login: ";
  // The rows fall into two groups: an object with a usable errcode gives "code (HTTP status):
  // text", and anything else falls back to the status text. In the row with two errcode members
  // the later 7 clears "M_X", which leaves no code and so selects the fallback. A missing or
  // non-string error keeps the first form with nothing after the colon.
  const StatusCase cases[] = {
      {"error object", 403, "403 Forbidden",
       R"({"errcode":"M_FORBIDDEN","error":"Invalid password"})",
       "M_FORBIDDEN (HTTP 403): Invalid password"},
      {"extra members", 429, "429 Too Many Requests",
       R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too many requests","retry_after_ms":2000})",
       "M_LIMIT_EXCEEDED (HTTP 429): Too many requests"},
      {"errcode without error", 400, "400 Bad Request", R"({"errcode":"M_UNKNOWN"})",
       "M_UNKNOWN (HTTP 400): "},
      {"error not a string", 400, "400 Bad Request", R"({"error":3,"errcode":"M_X"})",
       "M_X (HTTP 400): "},
      {"html page", 502, "502 Bad Gateway", "<html><body>Bad Gateway</body></html>",
       "502 Bad Gateway"},
      {"numeric errcode", 500, "500 Internal Server Error", R"({"errcode":5,"error":"x"})",
       "500 Internal Server Error"},
      {"empty errcode", 500, "500 Internal Server Error", R"({"errcode":"","error":"x"})",
       "500 Internal Server Error"},
      {"last member counts", 500, "500 Internal Server Error", R"({"errcode":"M_X","errcode":7})",
       "500 Internal Server Error"},
      {"not an object", 503, "503 Service Unavailable", R"(["M_X"])", "503 Service Unavailable"},
      {"broken json", 504, "504 Gateway Timeout", R"({"errcode":"M_X")", "504 Gateway Timeout"},
      {"empty body", 404, "404 Not Found", "", "404 Not Found"},
      {"status text as the line gave it", 599, "599 Custom Thing", "", "599 Custom Thing"},
      {"forged line and terminal codes", 403, "403 Forbidden",
       R"({"errcode":"M_X\r","error":"bad\n2026/01/01 00:00:00 sent ok\u001b[2J\u009b"})",
       R"(M_X\r (HTTP 403): bad\n2026/01/01 00:00:00 sent ok\x1b[2J\u009b)"},
      {"printable text stays", 403, "403 Forbidden",
       R"({"errcode":"M_FORBIDDEN","error":"Zugriff f\u00fcr \"bot\" verweigert: 5 \u20ac\\Tag"})",
       "M_FORBIDDEN (HTTP 403): Zugriff f\xC3\xBCr \"bot\" verweigert: 5 \xE2\x82\xAC\\Tag"},
      {"reason phrase with controls", 502, "502 Bad\x1b[2J\xffGate", "",
       R"(502 Bad\x1b[2J\xffGate)"},
  };
  // The URL carries a user and a password so that the comparison also proves they stay out of the
  // error text, which takes only the path.
  auto url = http::ParseUri("https://bot:secret@h/_matrix/client/r0/login");
  ASSERT_TRUE(url.has_value());
  for (const auto& c : cases) {
    const error::Error err =
        StatusError("POST", *url, http::Answer{c.status, c.statusText, std::string(c.body), ""});
    EXPECT_EQ(err.text, std::string(login) + std::string(c.want)) << c.name;
  }
}

// The %21 of the room ID is shown as ! and the query ?x=1 is dropped, while the base path in front
// of /_matrix stays.
TEST(StatusErrorTest, PathIsDecoded) {
  auto url = http::ParseUri(
      "https://h/base/_matrix/client/r0/rooms/%21abc:h/send/m.room.message/ravelmoor_1_1?x=1");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(StatusError(
                "PUT", *url,
                http::Answer{403, "403 Forbidden", R"({"errcode":"M_FORBIDDEN","error":"no"})", ""})
                .text,
            "failed to PUT /base/_matrix/client/r0/rooms/!abc:h/send/m.room.message/"
            "ravelmoor_1_1: M_FORBIDDEN (HTTP 403): no");
}

// Shared by the login and send tests. The send test has a single value, so its rows hold the plain
// event ID instead of the joined fields.
struct DecodeCase {
  const char* name;
  std::string_view body;
  std::string_view want;  // the fields "token|device|user", or the error text
};

TEST(DecodeLoginAnswerTest, FieldsAndErrors) {
  constexpr std::string_view kNoToken = "login answer has no access_token";
  constexpr std::string_view kBadByte =
      "login answer has an access_token with a byte that cannot go in a header";
  const DecodeCase cases[] = {
      {"all members",
       R"({"user_id":"@bot:h","access_token":"tok","device_id":"DEV",)"
       R"("well_known":{"m.homeserver":{"base_url":"https://other"},"m.identity_server":null},)"
       R"("extra":[1,{"a":[true]}]})",
       "tok|DEV|@bot:h"},
      {"no token", R"({"user_id":"@bot:h","device_id":"D"})", kNoToken},
      {"empty token", R"({"access_token":""})", kNoToken},
      {"null members", R"({"access_token":null,"well_known":null})", kNoToken},
      {"null keeps an earlier value", R"({"access_token":"a","access_token":null})", "a||"},
      {"escapes decoded", R"({"access_token":"t","user_id":"@b\u00f6t:h"})", "t||@b\xC3\xB6t:h"},
      {"every visible ASCII byte", R"({"access_token":"!~09AZaz\"\\/"})", "!~09AZaz\"\\/||"},
      {"line break", R"({"access_token":"t\r\nX-Smuggled: 1"})", kBadByte},
      {"NUL", R"({"access_token":"t\u0000u"})", kBadByte},
      {"blank", R"({"access_token":"t u"})", kBadByte},
      {"tab", R"({"access_token":"t\tu"})", kBadByte},
      {"DEL", R"({"access_token":"t\u007f"})", kBadByte},
      {"outside ASCII", R"({"access_token":"t\u00e9"})", kBadByte},
      {"null answer", "null", "login answer is null"},
      {"empty body", "", "unexpected end of JSON input"},
      {"not json", "<html>", "invalid character '<' looking for beginning of value"},
      {"token not a string", R"({"access_token":5})",
       "json: cannot unmarshal number into LoginAnswer.access_token of type string"},
      {"device not a string", R"({"device_id":{}})",
       "json: cannot unmarshal object into LoginAnswer.device_id of type string"},
      {"not an object", "[]", "json: cannot unmarshal array into LoginAnswer"},
      {"well_known not an object", R"({"well_known":"x"})",
       "json: cannot unmarshal string into LoginAnswer.well_known of type object"},
      {"server not an object", R"({"well_known":{"m.identity_server":[]}})",
       "json: cannot unmarshal array into LoginAnswer.well_known.m.identity_server of type object"},
      {"base_url not a string", R"({"well_known":{"m.homeserver":{"base_url":1}}})",
       "json: cannot unmarshal number into LoginAnswer.well_known.m.homeserver.base_url of type "
       "string"},
  };
  for (const auto& c : cases) {
    auto answer = DecodeLoginAnswer(c.body);
    // Empty fields keep their separators, so a lone token "a" reads "a||" and a value in the wrong
    // field is noticed.
    const std::string got =
        answer ? answer->accessToken + "|" + answer->deviceId + "|" + answer->userId
               : answer.error().text;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// A null answer is read like an empty object, which is why it ends in the same error as {}. An
// error object sent with a 2xx status has no event_id and fails the same way. Text after the
// closing brace is an error even though the ID before it was read.
TEST(DecodeSendAnswerTest, EventIdAndErrors) {
  const DecodeCase cases[] = {
      {"event id", R"({"event_id":"$abc:h","other":1})", "$abc:h"},
      {"missing", "{}", "send answer has no event_id"},
      {"empty", R"({"event_id":""})", "send answer has no event_id"},
      {"null", R"({"event_id":null})", "send answer has no event_id"},
      {"null answer", "null", "send answer has no event_id"},
      {"error object", R"({"errcode":"M_UNKNOWN","error":"x"})", "send answer has no event_id"},
      {"wrong type", R"({"event_id":true})",
       "json: cannot unmarshal bool into SendAnswer.event_id of type string"},
      {"trailing text", R"({"event_id":"$e"} x)", "invalid character 'x' after top-level value"},
  };
  for (const auto& c : cases) {
    auto answer = DecodeSendAnswer(c.body);
    EXPECT_EQ(answer ? *answer : answer.error().text, c.want) << c.name;
  }
}

TEST(DecodeLogoutAnswerTest, AnyObject) {
  EXPECT_TRUE(DecodeLogoutAnswer(R"({"a":[1]})").has_value());
  EXPECT_TRUE(DecodeLogoutAnswer("null").has_value());
  // A bare number is neither an object nor null. The message names no expected type, since the
  // top-level name is passed without one.
  auto bad = DecodeLogoutAnswer("1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text, "json: cannot unmarshal number into LogoutAnswer");
}

// Members outside the tables, such as servers and is_guest, are skipped whatever their type.
TEST(WhoamiAndAliasAnswerTest, FieldsAndMismatches) {
  auto room = DecodeRoomAliasAnswer(R"({"room_id":"!r:h","servers":["h"]})");
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(*room, "!r:h");

  auto me = DecodeWhoamiAnswer(R"({"user_id":"@bot:h","device_id":"DEV1","is_guest":false})");
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->userId, "@bot:h");
  EXPECT_EQ(me->deviceId, "DEV1");
  // A missing device_id is no error here, unlike a missing event_id in a send answer: the field
  // just stays empty, and the caller has to expect that.
  auto noDevice = DecodeWhoamiAnswer(R"({"user_id":"@bot:h"})");
  ASSERT_TRUE(noDevice.has_value());
  EXPECT_EQ(noDevice->deviceId, "");

  // A mismatch names both the record and the member, so the text alone tells which answer was
  // wrong.
  EXPECT_EQ(DecodeWhoamiAnswer(R"({"user_id":7})").error().text,
            "json: cannot unmarshal number into WhoamiAnswer.user_id of type string");
  EXPECT_EQ(DecodeRoomAliasAnswer(R"({"room_id":[]})").error().text,
            "json: cannot unmarshal array into RoomAliasAnswer.room_id of type string");
}

}  // namespace
}  // namespace matrix
