#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "http/limits.h"
#include "http/proxy.h"
#include "http/uri.h"

namespace http {

class Session;

// The final answer of an exchange, whatever its status.
struct Answer {
  int status = 0;
  std::string statusText;  // "502 Bad Gateway"
  std::string body;        // decompressed
  std::string retryAfter;  // the Retry-After header as sent, "" without one
};

// A redirect that an exchange followed: the answer's status, and where the request went next
// and with which method.
struct FollowedRedirect {
  int status = 0;
  Uri from;
  std::string method;
  Uri to;
};

// One request as it leaves the client.
struct Outgoing {
  std::string_view method;       // "POST", "PUT", or "GET", which goes without a body
  Uri url;                       // the formed request URL
  std::string_view body;         // JSON text
  std::string_view bearerToken;  // "Authorization: Bearer ..." when not empty
  bool addressHasAt = false;     // the configured address holds an "@": see ShownUrl
};

// The HTTP exchange on one reused connection: the limits, our own redirect loop, the proxy
// choice and TLS trust. A failed exchange yields the error as the run shows it: "request
// error: Post \"URL\": ..." when no answer came, "failed to read response body: ..." when
// the answer broke off.
class Transport {
 public:
  Transport(const Limits& limits, std::string userAgent, Environment env = ProcessEnvironment);
  Transport(Transport&&) noexcept;
  Transport& operator=(Transport&&) noexcept;
  ~Transport();

  error::Result<Answer> Exchange(const Outgoing& request);
  // The redirects the last exchange followed, in order, whether it ended in an answer or not.
  const std::vector<FollowedRedirect>& LastRedirects() const { return redirects_; }

 private:
  Limits limits_;
  std::vector<FollowedRedirect> redirects_;
  std::unique_ptr<Session> session_;  // the libcurl handles, made at the first exchange
};

// Whether the Authorization header goes along on a redirect from one target to the next: only
// to the same host and port or to a subdomain with the same port, and never from https down
// to plain http.
bool AuthorizationMayFollow(const Uri& from, const Uri& to);

}  // namespace http
