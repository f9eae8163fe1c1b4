#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http/limits.h"
#include "http/proxy.h"
#include "http/uri.h"

namespace http {

// One request to one target: the first of an exchange, or one its redirects lead to.
struct HopRequest {
  std::string method;            // "GET" after a 301, 302 or 303
  Uri url;                       // credentials in it go as "Authorization: Basic"
  bool withBody = true;          // false after a 301, 302 or 303
  std::string_view body;         // JSON text
  std::string_view bearerToken;  // "Authorization: Bearer ..." when not empty
};

// How a hop ended that got an answer's header block and, unless it is a redirect, its body.
struct HopAnswer {
  int status = 0;
  std::string reason;           // as the status line gave it; HTTP/2 gives none
  bool followRedirect = false;  // a redirect with a Location, whose body was not kept
  std::string location;         // the Location of a redirect
  std::string retryAfter;       // the Retry-After header, "" without one
  std::string body;             // decompressed
};

// How a hop ended that did not: the request was not made (kSetUp), no answer came (kRequest),
// or the answer broke off in its body (kBody), or its body passed the bound (kBodyTooLarge). tls
// tells a failed TLS handshake apart, and among those the ones where the server's certificate was
// refused.
struct HopFailure {
  enum class Stage { kSetUp, kRequest, kBody, kBodyTooLarge };
  enum class Tls { kNone, kHandshake, kCertificate };
  Stage stage;
  std::string description;  // libcurl's message or our own
  Tls tls = Tls::kNone;
};

using HopResult = std::variant<HopAnswer, HopFailure>;

struct SessionHandles;  // libcurl's, in hop.cpp

// The libcurl handles of one Transport, and the connection they keep open from one request to
// the next. Each hop is held to the connect and TLS limits, the whole exchange to its deadline.
class Session {
 public:
  Session(const Limits& limits, std::string userAgent, Environment env);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  // Makes the handles the first time; what went wrong when they cannot be made.
  std::optional<std::string> SetUp();
  // Sends request after SetUp succeeded and waits for its answer until deadline.
  HopResult Hop(const HopRequest& request, std::chrono::steady_clock::time_point deadline);

 private:
  Limits limits_;
  std::string userAgent_;
  Environment env_;
  std::unique_ptr<SessionHandles> handles_;  // made by SetUp
};

}  // namespace http
