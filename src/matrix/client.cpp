#include "matrix/client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "http/redact.h"
#include "http/request_url.h"
#include "http/transport.h"
#include "http/uri.h"
#include "json/syntax.h"
#include "json/writer.h"
#include "matrix/answers.h"
#include "matrix/rate_limit.h"

namespace matrix {
namespace {

constexpr std::string_view kUserAgent = "ravelmoor/" RAVELMOOR_VERSION;
constexpr std::string_view kTxnPrefix = "ravelmoor";
constexpr std::string_view kR0 = "r0";
constexpr std::string_view kV3 = "v3";

// An answer that says the server does not know the request's path (405: not with this method):
// M_UNRECOGNIZED, or a 404 without a Matrix error at all, as a proxy in front of the server
// gives.
bool RefusesThePath(const http::Answer& answer) {
  if (answer.status != 404 && answer.status != 405) return false;
  const auto matrixError = ReadMatrixError(answer.body);
  if (matrixError) return matrixError->errcode == "M_UNRECOGNIZED";
  return answer.status == 404;
}

}  // namespace

struct Client::Impl {
  Impl(http::Uri baseUrl, std::string_view address, const http::Limits& limits)
      : base(std::move(baseUrl)),
        shownBase(http::ShownBase(base, address)),
        addressHasAt(address.find('@') != std::string_view::npos),
        transport(limits, std::string(kUserAgent)) {}

  // A request URL, and the same URL as an error text shows it.
  struct Target {
    http::Uri url;
    http::Uri shown;
  };

  Target At(const std::vector<std::string_view>& segments,
            const http::QueryParams& params = {}) const {
    return {http::FormRequestUrl(base, segments, params),
            http::FormRequestUrl(shownBase, segments, params)};
  }

  // An endpoint under /_matrix/client and the version path in use.
  Target Versioned(const std::vector<std::string_view>& endpoint,
                   const http::QueryParams& params) const {
    std::vector<std::string_view> segments = {"_matrix", "client", version};
    segments.insert(segments.end(), endpoint.begin(), endpoint.end());
    return At(segments, params);
  }

  // Sends one request under the version path and decodes a 2xx answer with decode.
  template <typename Decode>
  auto Perform(std::string_view method, const std::vector<std::string_view>& endpoint,
               std::string_view body, Decode decode, const http::QueryParams& params = {})
      -> decltype(decode(std::string_view())) {
    auto result = DecodeAnswer(FetchVersioned(method, endpoint, params, body), decode);
    if (!result) Conceal(result.error());
    return result;
  }

  void Conceal(error::Error& err) const { err.text = http::MaskSecrets(err.text, tokens); }

  // Sends one request under the version path: the body of a 2xx answer. A server that has
  // dropped r0, or a proxy that routes only v3, answers an r0 path as one it does not know:
  // then the request goes once more on v3, and so does every later one.
  error::Result<std::string> FetchVersioned(std::string_view method,
                                            const std::vector<std::string_view>& endpoint,
                                            const http::QueryParams& params,
                                            std::string_view body) {
    Target target = Versioned(endpoint, params);
    auto answer = ExchangeWaiting(method, target, body);
    if (answer && version == kR0 && RefusesThePath(*answer)) {
      version = kV3;
      target = Versioned(endpoint, params);
      answer = ExchangeWaiting(method, target, body);
    }
    return Checked(method, target, std::move(answer));
  }

  // Sends one request to target: the body of a 2xx answer.
  error::Result<std::string> Fetch(std::string_view method, const Target& target,
                                   std::string_view body) {
    return Checked(method, target, ExchangeWaiting(method, target, body));
  }

  // The body of a 2xx answer, or the error of the exchange or of the answer's status.
  static error::Result<std::string> Checked(std::string_view method, const Target& target,
                                            error::Result<http::Answer> answer) {
    if (!answer) return std::move(answer.error());
    if (answer->status < 200 || answer->status > 299) {
      return StatusError(method, target.shown, *answer);
    }
    return std::move(answer->body);
  }

  error::Result<http::Answer> Exchange(std::string_view method, const Target& target,
                                       std::string_view body) {
    return transport.Exchange({method, target.url, body, accessToken, addressHasAt});
  }

  // Exchange, with a rate-limited answer waited out and the same request sent again while the
  // budget lasts. A send goes again with its transaction ID, so the homeserver never stores
  // it twice.
  error::Result<http::Answer> ExchangeWaiting(std::string_view method, const Target& target,
                                              std::string_view body) {
    auto answer = Exchange(method, target, body);
    while (answer) {
      const auto wait = RetryAfter(*answer);
      if (!wait || *wait > rateLimitLeft) break;
      rateLimitLeft -= *wait;
      std::this_thread::sleep_for(*wait);
      answer = Exchange(method, target, body);
    }
    return answer;
  }

  // A new transaction ID: the prefix, the time in nanoseconds and the counter.
  std::string NextTxnId() {
    const int32_t counter = txnCounter.fetch_add(1) + 1;
    const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return std::string(kTxnPrefix) + "_" + std::to_string(nanos) + "_" + std::to_string(counter);
  }

  http::Uri base;
  std::string_view version = kR0;   // the version path: r0, or v3 once the server refused r0
  http::Uri shownBase;              // the base as the path of a refused request shows it
  bool addressHasAt;                // a password in it may show anywhere in a URL: see ShownUrl
  std::string accessToken;          // from the login or the configuration; a logout clears it
  std::vector<std::string> tokens;  // every token the client has held, masked in its errors
  std::string userId;               // from the login or whoami
  std::chrono::milliseconds rateLimitLeft{0};  // what is left of the budget of waits
  std::atomic<int32_t> txnCounter{0};
  http::Transport transport;
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

error::Result<Client> Client::Create(std::string_view homeserverUrl, http::Limits limits) {
  auto base = http::ParseHomeserverAddress(homeserverUrl);
  if (!base) return std::move(base.error());
  return Client(std::make_unique<Impl>(std::move(*base), homeserverUrl, limits));
}

error::Result<LoginAnswer> Client::Login(const LoginRequest& request,
                                         std::string_view deviceDisplayName) {
  const std::string identifier = json::ObjectWriter()
                                     .String("type", "m.id.user")
                                     .OptionalString("user", request.user)
                                     .Finish();
  const std::string body = json::ObjectWriter()
                               .String("type", "m.login.password")
                               .Raw("identifier", identifier)
                               .OptionalString("password", request.password)
                               .OptionalString("initial_device_display_name", deviceDisplayName)
                               .Finish();
  auto answer = impl_->Perform("POST", {"login"}, body, DecodeLoginAnswer);
  if (!answer) return answer;
  impl_->accessToken = answer->accessToken;
  impl_->tokens.push_back(answer->accessToken);
  impl_->userId = answer->userId;
  return answer;
}

void Client::UseAccessToken(const config::AccessToken& token) {
  impl_->accessToken = token.Text();
  impl_->tokens.push_back(token.Text());
}

void Client::Conceal(error::Error& err) const { impl_->Conceal(err); }

void Client::UseUserId(std::string_view userId) { impl_->userId = userId; }

void Client::SetRateLimitBudget(std::chrono::milliseconds budget) { impl_->rateLimitLeft = budget; }

error::Result<std::string> Client::SendMessageEvent(std::string_view roomId,
                                                    std::string_view eventType,
                                                    std::string_view contentJson) {
  const std::string txnId = impl_->NextTxnId();
  return impl_->Perform("PUT", {"rooms", roomId, "send", eventType, txnId}, contentJson,
                        DecodeSendAnswer);
}

error::Result<void> Client::Logout() {
  auto done = impl_->Perform("POST", {"logout"}, "{}", DecodeLogoutAnswer);
  if (done) impl_->accessToken.clear();
  return done;
}

const std::string& Client::UserId() const { return impl_->userId; }

std::string_view Client::VersionPath() const { return impl_->version; }

error::Result<HistoryPage> Client::RoomHistory(std::string_view roomId, std::string_view filterJson,
                                               std::string_view from, int limit) {
  http::QueryParams params = {
      {"dir", "b"}, {"limit", std::to_string(limit)}, {"filter", std::string(filterJson)}};
  if (!from.empty()) params.push_back({"from", std::string(from)});
  return impl_->Perform("GET", {"rooms", roomId, "messages"}, "", DecodeHistoryPage, params);
}

error::Result<TimelineEvent> Client::RoomEvent(std::string_view roomId, std::string_view eventId) {
  return impl_->Perform("GET", {"rooms", roomId, "event", eventId}, "", DecodeTimelineEvent);
}

error::Result<std::string> Client::Redact(std::string_view roomId, std::string_view eventId,
                                          std::string_view reason) {
  const std::string txnId = impl_->NextTxnId();
  const std::string body = json::ObjectWriter().OptionalString("reason", reason).Finish();
  // The answer is that of a send: the redaction's own event ID.
  return impl_->Perform("PUT", {"rooms", roomId, "redact", eventId, txnId}, body, DecodeSendAnswer);
}

error::Result<std::string> Client::ResolveRoomAlias(std::string_view alias) {
  return impl_->Perform("GET", {"directory", "room", alias}, "", DecodeRoomAliasAnswer);
}

error::Result<WhoamiAnswer> Client::Whoami() {
  auto answer = impl_->Perform("GET", {"account", "whoami"}, "", DecodeWhoamiAnswer);
  if (answer) impl_->userId = answer->userId;
  return answer;
}

error::Result<std::string> Client::Fetch(std::string_view method, const Endpoint& endpoint,
                                         std::string_view body) {
  if (!endpoint.unversioned) {
    return impl_->FetchVersioned(method, endpoint.segments, endpoint.params, body);
  }
  std::vector<std::string_view> segments = {"_matrix", "client"};
  segments.insert(segments.end(), endpoint.segments.begin(), endpoint.segments.end());
  return impl_->Fetch(method, impl_->At(segments, endpoint.params), body);
}

const std::vector<http::FollowedRedirect>& Client::LastRedirects() const {
  return impl_->transport.LastRedirects();
}

}  // namespace matrix
