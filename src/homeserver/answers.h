#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "homeserver/uri.h"

namespace homeserver {

// The final answer of an exchange, whatever its status.
struct Answer {
  int status = 0;
  std::string statusText;  // "502 Bad Gateway"
  std::string body;        // decompressed
};

// A redirect that an exchange followed: the answer's status, and where the request went next
// and with which method.
struct FollowedRedirect {
  int status = 0;
  Uri from;
  std::string method;
  Uri to;
};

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
error::Error StatusError(std::string_view method, const Uri& url, const Answer& answer);

// Decoders of 2xx answer bodies. Members the record lacks are ignored, missing and null ones
// leave the field empty. The error text is the decoder's own (a JSON syntax error or
// "json: cannot unmarshal ..."); the caller puts it behind "failed to unmarshal response body".
// The login answer must hold an access token of visible ASCII bytes (0x21 to 0x7e) only: one
// that is missing, empty or null, or holds any other byte, is an error, as is a null answer.
error::Result<LoginAnswer> DecodeLoginAnswer(std::string_view body);
// The event ID of a send answer: one that is missing or empty is an error, a null answer too.
error::Result<std::string> DecodeSendAnswer(std::string_view body);
error::Result<void> DecodeLogoutAnswer(std::string_view body);  // any object or null

}  // namespace homeserver
