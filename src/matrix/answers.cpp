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

// The base_url of a server that the login answer's well_known names: checked for its type, then
// not used.
struct ServerInfo {
  std::string baseUrl;
};
constexpr AnswerField<ServerInfo> kHomeserverInfo[] = {
    {"base_url", "LoginAnswer.well_known.m.homeserver.base_url", &ServerInfo::baseUrl},
};
constexpr AnswerField<ServerInfo> kIdentityServerInfo[] = {
    {"base_url", "LoginAnswer.well_known.m.identity_server.base_url", &ServerInfo::baseUrl},
};

struct WellKnown {
  ServerInfo homeserver;
  ServerInfo identityServer;
};

std::optional<error::Error> ReadHomeserverInfo(json::Cursor& c, WellKnown& out,
                                               std::string_view into) {
  return ReadFields(c, std::string(into) + " of type object", kHomeserverInfo, out.homeserver);
}

std::optional<error::Error> ReadIdentityServerInfo(json::Cursor& c, WellKnown& out,
                                                   std::string_view into) {
  return ReadFields(c, std::string(into) + " of type object", kIdentityServerInfo,
                    out.identityServer);
}

constexpr AnswerField<WellKnown> kWellKnown[] = {
    {"m.homeserver", "LoginAnswer.well_known.m.homeserver", ReadHomeserverInfo},
    {"m.identity_server", "LoginAnswer.well_known.m.identity_server", ReadIdentityServerInfo},
};

std::optional<error::Error> ReadWellKnown(json::Cursor& c, LoginAnswer&, std::string_view into) {
  WellKnown ignored;
  return ReadFields(c, std::string(into) + " of type object", kWellKnown, ignored);
}

constexpr AnswerField<LoginAnswer> kLoginFields[] = {
    {"access_token", "LoginAnswer.access_token", &LoginAnswer::accessToken},
    {"device_id", "LoginAnswer.device_id", &LoginAnswer::deviceId},
    {"user_id", "LoginAnswer.user_id", &LoginAnswer::userId},
    {"well_known", "LoginAnswer.well_known", ReadWellKnown},
};

struct SendRecord {
  std::string eventId;
};
constexpr AnswerField<SendRecord> kSendFields[] = {
    {"event_id", "SendAnswer.event_id", &SendRecord::eventId},
};

constexpr AnswerField<WhoamiAnswer> kWhoamiFields[] = {
    {"user_id", "WhoamiAnswer.user_id", &WhoamiAnswer::userId},
    {"device_id", "WhoamiAnswer.device_id", &WhoamiAnswer::deviceId},
};

struct AliasRecord {
  std::string roomId;
};
constexpr AnswerField<AliasRecord> kAliasFields[] = {
    {"room_id", "RoomAliasAnswer.room_id", &AliasRecord::roomId},
};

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
        auto err = ReadFields(cursor, "LoginAnswer", kLoginFields, answer);
        if (err) return err;
        return UnusableToken(answer.accessToken);
      });
}

error::Result<std::string> DecodeSendAnswer(std::string_view body) {
  auto send = json::DecodeBody<SendRecord>(
      body, [](json::Cursor& cursor, SendRecord& out) -> std::optional<error::Error> {
        if (auto err = ReadFields(cursor, "SendAnswer", kSendFields, out)) return err;
        // Only an event ID shows that the server took the message: a 2xx answer without one
        // comes from something other than the room (a proxy's page, a wrong address).
        if (out.eventId.empty()) return NoEventIdError();
        return std::nullopt;
      });
  if (!send) return std::move(send.error());
  return std::move(send->eventId);
}

error::Result<void> DecodeLogoutAnswer(std::string_view body) {
  return DecodeAnyObject(body, "LogoutAnswer");
}

error::Result<WhoamiAnswer> DecodeWhoamiAnswer(std::string_view body) {
  return json::DecodeBody<WhoamiAnswer>(body, [](json::Cursor& c, WhoamiAnswer& out) {
    return ReadFields(c, "WhoamiAnswer", kWhoamiFields, out);
  });
}

error::Result<std::string> DecodeRoomAliasAnswer(std::string_view body) {
  auto alias = json::DecodeBody<AliasRecord>(body, [](json::Cursor& c, AliasRecord& out) {
    return ReadFields(c, "RoomAliasAnswer", kAliasFields, out);
  });
  if (!alias) return std::move(alias.error());
  return std::move(alias->roomId);
}

error::Error UnmarshalError(const error::Error& decoderError) {
  return error::Error(error::Error::Kind::kAnswerDecoding,
                      "failed to unmarshal response body: " + decoderError.text);
}

}  // namespace matrix
