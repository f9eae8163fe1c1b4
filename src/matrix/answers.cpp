#include "matrix/answers.h"

#include <functional>

#include "json/cursor.h"
#include "matrix/answer_reader.h"
#include "text/ascii.h"
#include "text/percent.h"
#include "text/quote.h"

namespace matrix {
namespace {

using text::EscapeUnprintable;

// The well_known member of the login answer: checked for its types, then not used.
std::optional<error::Error> ReadWellKnown(json::Cursor& cursor) {
  constexpr std::string_view kField = "LoginAnswer.well_known";
  return ReadObject(
      cursor, std::string(kField) + " of type object",
      [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
        if (key != "m.homeserver" && key != "m.identity_server") {
          c.Skip();
          return std::nullopt;
        }
        const std::string server = std::string(kField) + "." + key;
        std::string baseUrl;
        return ReadObject(
            c, server + " of type object",
            [&](json::Cursor& inner, const std::string& name) -> std::optional<error::Error> {
              if (name == "base_url") {
                return ReadStringField(inner, baseUrl, server + ".base_url");
              }
              inner.Skip();
              return std::nullopt;
            });
      });
}

// Why the access token of a login answer cannot carry a session: none at all, or a byte that
// would end or break the Authorization header it goes in (a line break, NUL, a blank, a byte
// outside ASCII).
std::optional<error::Error> UnusableToken(std::string_view token) {
  if (token.empty()) return error::Error("login answer has no access_token");
  if (!text::IsVisibleAscii(token)) {
    return error::Error("login answer has an access_token with a byte that cannot go in a header");
  }
  return std::nullopt;
}

error::Error NullLoginError() { return error::Error("login answer is null"); }

error::Error NoEventIdError() { return error::Error("send answer has no event_id"); }

}  // namespace

std::optional<MatrixError> ReadMatrixError(std::string_view body) {
  auto cursor = json::Parse(body);
  if (!cursor || cursor->Peek() != json::Kind::kObject) return std::nullopt;
  MatrixError found;
  cursor->EnterObject();
  std::string key;
  while (cursor->NextMember(key)) {
    std::string* field = key == "errcode" ? &found.errcode
                         : key == "error" ? &found.error
                                          : nullptr;
    if (field == nullptr) {
      cursor->Skip();
    } else if (cursor->Peek() == json::Kind::kString) {
      *field = cursor->ReadString();
    } else {
      field->clear();  // the last occurrence of a member counts
      cursor->Skip();
    }
  }
  if (found.errcode.empty()) return std::nullopt;
  return found;
}

error::Error StatusError(std::string_view method, const http::Uri& url,
                         const http::Answer& answer) {
  std::string text =
      "failed to " + std::string(method) + " " + text::PercentDecode(url.path) + ": ";
  // The server's own texts are escaped: a line break or a terminal control in them would
  // otherwise write a line, or hide one, on the operator's screen.
  const std::optional<MatrixError> matrixError = ReadMatrixError(answer.body);
  if (matrixError) {
    text += EscapeUnprintable(matrixError->errcode) + " (HTTP " + std::to_string(answer.status) +
            "): " + EscapeUnprintable(matrixError->error);
  } else {
    text += EscapeUnprintable(answer.statusText);
  }
  error::Error err(error::Error::Kind::kHttpStatus, std::move(text));
  err.status = answer.status;
  if (matrixError) err.errcode = matrixError->errcode;
  return err;
}

error::Result<LoginAnswer> DecodeLoginAnswer(std::string_view body) {
  return json::DecodeBody<LoginAnswer>(
      body, [](json::Cursor& cursor, LoginAnswer& answer) -> std::optional<error::Error> {
        // A null answer holds no credentials at all; going on without them would only fail
        // later and less clearly.
        if (cursor.Peek() == json::Kind::kNull) return NullLoginError();
        auto err = ReadObject(
            cursor, "LoginAnswer",
            [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
              if (key == "access_token") {
                return ReadStringField(c, answer.accessToken, "LoginAnswer.access_token");
              }
              if (key == "device_id") {
                return ReadStringField(c, answer.deviceId, "LoginAnswer.device_id");
              }
              if (key == "user_id") return ReadStringField(c, answer.userId, "LoginAnswer.user_id");
              if (key == "well_known") return ReadWellKnown(c);
              c.Skip();
              return std::nullopt;
            });
        if (err) return err;
        return UnusableToken(answer.accessToken);
      });
}

error::Result<std::string> DecodeSendAnswer(std::string_view body) {
  return json::DecodeBody<std::string>(
      body, [](json::Cursor& cursor, std::string& eventId) -> std::optional<error::Error> {
        auto err =
            ReadObject(cursor, "SendAnswer",
                       [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
                         if (key == "event_id")
                           return ReadStringField(c, eventId, "SendAnswer.event_id");
                         c.Skip();
                         return std::nullopt;
                       });
        if (err) return err;
        // Only an event ID shows that the server took the message: a 2xx answer without one
        // comes from something other than the room (a proxy's page, a wrong address).
        if (eventId.empty()) return NoEventIdError();
        return std::nullopt;
      });
}

error::Result<void> DecodeLogoutAnswer(std::string_view body) {
  return DecodeAnyObject(body, "LogoutAnswer");
}

error::Result<WhoamiAnswer> DecodeWhoamiAnswer(std::string_view body) {
  return json::DecodeBody<WhoamiAnswer>(body, [](json::Cursor& c, WhoamiAnswer& out) {
    return ReadObject(c, "WhoamiAnswer",
                      [&](json::Cursor& v, const std::string& key) -> std::optional<error::Error> {
                        if (key == "user_id") {
                          return ReadStringField(v, out.userId, "WhoamiAnswer.user_id");
                        }
                        if (key == "device_id") {
                          return ReadStringField(v, out.deviceId, "WhoamiAnswer.device_id");
                        }
                        v.Skip();
                        return std::nullopt;
                      });
  });
}

error::Result<std::string> DecodeRoomAliasAnswer(std::string_view body) {
  return json::DecodeBody<std::string>(body, [](json::Cursor& c, std::string& out) {
    return ReadObject(c, "RoomAliasAnswer",
                      [&](json::Cursor& v, const std::string& key) -> std::optional<error::Error> {
                        if (key == "room_id") {
                          return ReadStringField(v, out, "RoomAliasAnswer.room_id");
                        }
                        v.Skip();
                        return std::nullopt;
                      });
  });
}

error::Error UnmarshalError(const error::Error& decoderError) {
  return error::Error(error::Error::Kind::kAnswerDecoding,
                      "failed to unmarshal response body: " + decoderError.text);
}

}  // namespace matrix
