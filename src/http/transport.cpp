#include "http/transport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>
#include <variant>

#include "http/hop.h"
#include "http/http_status.h"
#include "http/redact.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace http {
namespace {

using text::Quote;

// "Post", "Put": the method as the transport error shows it.
std::string MethodWord(std::string_view method) {
  if (method.empty()) return "";
  return method.front() + text::ToLowerAscii(method.substr(1));
}

// The request could not be made at all.
error::Error CreateRequestError(std::string_view description) {
  return error::Error("failed to create request: " + std::string(description));
}

// No answer came: "request error: Post \"URL\": description". kind says why, when TLS did.
error::Error RequestError(const Outgoing& request, const Uri& url, std::string_view description,
                          error::Error::Kind kind = error::Error::Kind::kNoAnswer) {
  return error::Error(kind, "request error: " + MethodWord(request.method) + " " +
                                Quote(ShownUrl(url, request.addressHasAt)) + ": " +
                                MaskPort(description, url, request.addressHasAt));
}

// The answer's headers came, its body broke off (kind kBrokenAnswer), or passed the bound.
error::Error BodyReadError(std::string_view description,
                           error::Error::Kind kind = error::Error::Kind::kBrokenAnswer) {
  return error::Error(kind, "failed to read response body: " + std::string(description));
}

error::Error::Kind RequestFailureKind(HopFailure::Tls tls) {
  switch (tls) {
    case HopFailure::Tls::kHandshake:
      return error::Error::Kind::kTls;
    case HopFailure::Tls::kCertificate:
      return error::Error::Kind::kTlsCertificate;
    case HopFailure::Tls::kNone:
      break;
  }
  return error::Error::Kind::kNoAnswer;
}

// The error of a failed hop of an exchange that began with method.
error::Error HopError(const Outgoing& request, const Uri& url, const HopFailure& failure) {
  switch (failure.stage) {
    case HopFailure::Stage::kSetUp:
      return CreateRequestError(failure.description);
    case HopFailure::Stage::kBody:
      return BodyReadError(failure.description);
    case HopFailure::Stage::kBodyTooLarge:
      return BodyReadError(failure.description, error::Error::Kind::kAnswerTooLarge);
    case HopFailure::Stage::kRequest:
      break;
  }
  return RequestError(request, url, failure.description, RequestFailureKind(failure.tls));
}

// Why a hop cannot go to url at all, or nothing.
std::optional<std::string> UnusableTarget(const Uri& url) {
  if (url.scheme != "http" && url.scheme != "https") {
    return "unsupported URL scheme " + Quote(url.scheme);
  }
  if (!url.opaque.empty() || url.host.empty()) return "request URL has no host";
  return std::nullopt;
}

// Turns hop into the request that answer, a redirect, leads to; or the reason not to follow.
// After a 301, 302 or 303 the request goes on as GET without a body; the token goes along only
// where AuthorizationMayFollow allows, and never comes back once left behind.
std::optional<std::string> FollowRedirect(HopRequest& hop, const HopAnswer& answer,
                                          bool addressHasAt) {
  auto location = ParseUri(answer.location);
  if (!location) return "bad Location header: " + location.error().text;
  Uri next = ResolveReference(hop.url, *location);
  next.hasFragment = false;
  next.fragment.clear();
  // An address given as https stays on TLS: the login's body holds the password.
  if (hop.url.scheme == "https" && next.scheme == "http") {
    return "redirect to " + Quote(ShownUrl(next, addressHasAt)) + " refused: it leaves https";
  }
  if (RedirectTurnsIntoGet(answer.status)) {
    if (hop.method != "GET" && hop.method != "HEAD") hop.method = "GET";
    hop.withBody = false;
  }
  if (!AuthorizationMayFollow(hop.url, next)) hop.bearerToken = {};
  hop.url = std::move(next);
  return std::nullopt;
}

}  // namespace

Transport::Transport(const Limits& limits, std::string userAgent, Environment env)
    : limits_(limits),
      session_(std::make_unique<Session>(limits, std::move(userAgent), std::move(env))) {}
Transport::Transport(Transport&&) noexcept = default;
Transport& Transport::operator=(Transport&&) noexcept = default;
Transport::~Transport() = default;

error::Result<Answer> Transport::Exchange(const Outgoing& request) {
  if (auto failure = session_->SetUp()) return CreateRequestError(*failure);
  const auto deadline = std::chrono::steady_clock::now() + limits_.exchange;
  redirects_.clear();
  HopRequest hop{std::string(request.method), request.url, request.method != "GET", request.body,
                 request.bearerToken};
  for (int redirects = 0;; ++redirects) {
    if (auto unusable = UnusableTarget(hop.url)) {
      return RequestError(request, hop.url, *unusable);
    }
    HopResult result = session_->Hop(hop, deadline);
    if (const auto* failure = std::get_if<HopFailure>(&result)) {
      return HopError(request, hop.url, *failure);
    }
    auto& answer = std::get<HopAnswer>(result);
    if (!answer.followRedirect) {
      return Answer{answer.status, StatusText(answer.status, answer.reason), std::move(answer.body),
                    std::move(answer.retryAfter)};
    }
    if (redirects == limits_.maxRedirects) {
      return RequestError(request, hop.url,
                          "stopped after " + std::to_string(limits_.maxRedirects) + " redirects");
    }
    Uri from = hop.url;
    if (auto refused = FollowRedirect(hop, answer, request.addressHasAt)) {
      return RequestError(request, hop.url, *refused);
    }
    redirects_.push_back({answer.status, std::move(from), hop.method, hop.url});
  }
}

bool AuthorizationMayFollow(const Uri& from, const Uri& to) {
  if (from.scheme == "https" && to.scheme != "https") return false;
  if (from.EffectivePort() != to.EffectivePort()) return false;
  const std::string fromHost = from.Hostname();
  const std::string toHost = to.Hostname();
  if (fromHost == toHost) return true;
  const bool toIsIp =
      !to.host.empty() &&
      (to.host.front() == '[' || std::all_of(toHost.begin(), toHost.end(), [](char c) {
         return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
       }));
  return !toIsIp && toHost.ends_with("." + fromHost);
}

}  // namespace http
