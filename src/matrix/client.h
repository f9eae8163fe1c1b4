#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_token.h"
#include "error/error.h"
#include "http/limits.h"
#include "http/request_url.h"
#include "matrix/answers.h"
#include "matrix/room_history.h"

namespace matrix {

// The event type of every message the programs send, edit and read back.
inline constexpr std::string_view kMessageEventType = "m.room.message";

struct LoginRequest {
  std::string user;      // sent unchanged as the m.id.user identifier
  std::string password;  // left out when empty
};

// A Matrix client-server API client for one run: one connection reused for every request, on
// the r0 paths, or on v3 where the server has dropped r0.
class Client {
 public:
  // Parses the homeserver address; sends nothing.
  static error::Result<Client> Create(std::string_view homeserverUrl, http::Limits limits = {});

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // POST /login with a password; on success the client keeps the credentials. A device display
  // name goes along as initial_device_display_name when not empty: the run names no device.
  error::Result<LoginAnswer> Login(const LoginRequest& request,
                                   std::string_view deviceDisplayName = {});
  // An access token made earlier, in place of a login: every later request carries it.
  void UseAccessToken(const config::AccessToken& token);
  // The user the access token belongs to, as the configuration names it whole: UserId() then
  // needs no Whoami.
  void UseUserId(std::string_view userId);
  // Every error text of the client's requests comes with the access tokens it has held (the
  // configured one, a login's) masked as "***".

  // PUT /rooms/{roomId}/send/{eventType}/{txnId} with contentJson as the body; the event ID.
  error::Result<std::string> SendMessageEvent(std::string_view roomId, std::string_view eventType,
                                              std::string_view contentJson);
  // The time the client may spend in all waiting out rate limits: a 429 answer that says how
  // long to wait (RetryAfter) is waited for and the request sent once more, as long as the
  // waits stay within it. 0, the default, waits for none. No other answer is ever retried.
  void SetRateLimitBudget(std::chrono::milliseconds budget);
  // POST /logout with the held token; on success the client forgets the token.
  error::Result<void> Logout();
  // The user the client acts as: the user_id of the login's answer or of Whoami's, "" before.
  const std::string& UserId() const;
  // The version path of the requests: "r0", or "v3" from the first request on r0 that the
  // server answered as a path it does not know (404 or 405 M_UNRECOGNIZED, or a 404 without a
  // Matrix error), which went once more on v3.
  std::string_view VersionPath() const;

  // GET /rooms/{roomId}/messages backwards, from the newest event when `from` is empty, at most
  // `limit` events that pass the filter (a JSON text).
  error::Result<HistoryPage> RoomHistory(std::string_view roomId, std::string_view filterJson,
                                         std::string_view from, int limit);
  // GET /rooms/{roomId}/event/{eventId}: one event of the room, redacted ones with "{}".
  error::Result<TimelineEvent> RoomEvent(std::string_view roomId, std::string_view eventId);
  // PUT /rooms/{roomId}/redact/{eventId}/{txnId} with the reason; the redaction's event ID.
  error::Result<std::string> Redact(std::string_view roomId, std::string_view eventId,
                                    std::string_view reason);

  // GET /directory/room/{alias}: the room ID.
  error::Result<std::string> ResolveRoomAlias(std::string_view alias);
  // GET /account/whoami: whose session the held access token is; the client keeps the user ID.
  error::Result<WhoamiAnswer> Whoami();

  // Where a request of the check's own goes: under the version path, or with unversioned right
  // under /_matrix/client.
  struct Endpoint {
    std::vector<std::string_view> segments;
    http::QueryParams params = {};
    bool unversioned = false;
  };
  // A GET, or the one POST the check sends (the join), of a request the run does not send: the
  // 2xx answer decoded by decode, or the error as the run's requests word it.
  template <typename T>
  error::Result<T> Get(const Endpoint& endpoint, AnswerDecoder<T> decode) {
    return Concealed(DecodeAnswer(Fetch("GET", endpoint, ""), decode));
  }
  template <typename T>
  error::Result<T> Post(const Endpoint& endpoint, std::string_view body, AnswerDecoder<T> decode) {
    return Concealed(DecodeAnswer(Fetch("POST", endpoint, body), decode));
  }
  // The redirects that the last request followed.
  const std::vector<http::FollowedRedirect>& LastRedirects() const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  // The body of a 2xx answer, or the error of the request or of its status.
  error::Result<std::string> Fetch(std::string_view method, const Endpoint& endpoint,
                                   std::string_view body);
  // An error's text with every access token the client has held masked: a server or a proxy
  // may echo one in its text.
  void Conceal(error::Error& err) const;
  template <typename T>
  error::Result<T> Concealed(error::Result<T> result) const {
    if (!result) Conceal(result.error());
    return result;
  }
  std::unique_ptr<Impl> impl_;
};

}  // namespace matrix
