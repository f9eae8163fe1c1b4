#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "http/transport.h"
#include "http/uri.h"

namespace matrix {

// The credentials of a successful login.
struct LoginAnswer {
  std::string accessToken;
  std::string deviceId;
  std::string userId;
};

// The standard error answer of the client-server API.
struct MatrixError {
  std::string errcode;
  std::string error;  // empty when missing or not a string
};

// The error object of an answer body: only a JSON object whose errcode is a non-empty string.
std::optional<MatrixError> ReadMatrixError(std::string_view body);

// The error of an answer whose status is not 2xx: "failed to POST /path: M_X (HTTP 403): text",
// or "failed to POST /path: 502 Bad Gateway" without an error object. The path is url's,
// decoded.
error::Error StatusError(std::string_view method, const http::Uri& url, const http::Answer& answer);

// Decoders of 2xx answer bodies. Members the record lacks are ignored, missing and null ones
// leave the field empty. The error text is the decoder's own (a JSON syntax error or
// "json: cannot unmarshal ..."); the caller puts it behind "failed to unmarshal response body".
// The login answer must hold an access token of visible ASCII bytes (0x21 to 0x7e) only: one
// that is missing, empty or null, or holds any other byte, is an error, as is a null answer.
error::Result<LoginAnswer> DecodeLoginAnswer(std::string_view body);
// The event ID of a send answer: one that is missing or empty is an error, a null answer too.
error::Result<std::string> DecodeSendAnswer(std::string_view body);
error::Result<void> DecodeLogoutAnswer(std::string_view body);  // any object or null

// GET /account/whoami: whose session an access token is.
struct WhoamiAnswer {
  std::string userId;
  std::string deviceId;  // empty for a token that belongs to no device
};
error::Result<WhoamiAnswer> DecodeWhoamiAnswer(std::string_view body);
// The "room_id" of GET /directory/room/{alias}.
error::Result<std::string> DecodeRoomAliasAnswer(std::string_view body);

// A decoder of a 2xx answer's body into T.
template <typename T>
using AnswerDecoder = error::Result<T> (*)(std::string_view body);

// A 2xx answer whose body does not decode into the answer record: the decoder's error behind
// "failed to unmarshal response body: ".
error::Error UnmarshalError(const error::Error& decoderError);

// The body of a 2xx answer, or the request's error, decoded by decode.
template <typename T>
error::Result<T> DecodeAnswer(error::Result<std::string> body, AnswerDecoder<T> decode) {
  if (!body) return std::move(body.error());
  auto decoded = decode(*body);
  if (!decoded) return UnmarshalError(decoded.error());
  return decoded;
}

}  // namespace matrix
