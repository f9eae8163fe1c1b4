#include "homeserver/client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "homeserver/answers.h"
#include "homeserver/check_answers.h"
#include "homeserver/transport.h"
#include "homeserver/uri.h"
#include "json/reader.h"
#include "json/writer.h"

namespace homeserver {
namespace {

constexpr std::string_view kUserAgent = "ravelmoor/" RAVELMOOR_VERSION;
constexpr std::string_view kTxnPrefix = "ravelmoor";

// A 2xx answer whose body does not decode into the answer record.
error::Error UnmarshalError(const error::Error& decoderError) {
  return error::Error("failed to unmarshal response body: " + decoderError.text);
}

}  // namespace

struct Client::Impl {
  Impl(Uri baseUrl, const Limits& limits)
      : base(std::move(baseUrl)), transport(limits, std::string(kUserAgent)) {}

  // The URL of an endpoint under /_matrix/client/r0.
  Uri R0Url(const std::vector<std::string_view>& endpoint, const QueryParams& params = {}) const {
    std::vector<std::string_view> segments = {"_matrix", "client", "r0"};
    segments.insert(segments.end(), endpoint.begin(), endpoint.end());
    return FormRequestUrl(base, segments, params);
  }

  // Sends one request under /_matrix/client/r0 and decodes a 2xx answer with decode.
  template <typename Decode>
  auto Perform(std::string_view method, const std::vector<std::string_view>& endpoint,
               std::string_view body, Decode decode) -> decltype(decode(std::string_view())) {
    return PerformAt(method, R0Url(endpoint), body, decode);
  }

  // Sends one request to url and decodes a 2xx answer with decode.
  template <typename Decode>
  auto PerformAt(std::string_view method, const Uri& url, std::string_view body, Decode decode)
      -> decltype(decode(std::string_view())) {
    auto answer = transport.Exchange({method, url, body, accessToken});
    if (!answer) return std::move(answer.error());
    if (answer->status < 200 || answer->status > 299) return StatusError(method, url, *answer);
    auto decoded = decode(answer->body);
    if (!decoded) return UnmarshalError(decoded.error());
    return decoded;
  }

  Uri base;
  std::string accessToken;  // from the login, until the logout
  std::atomic<int32_t> txnCounter{0};
  Transport transport;
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

error::Result<Client> Client::Create(std::string_view homeserverUrl, Limits limits) {
  auto base = ParseHomeserverAddress(homeserverUrl);
  if (!base) return std::move(base.error());
  return Client(std::make_unique<Impl>(std::move(*base), limits));
}

error::Result<LoginAnswer> Client::Login(const LoginRequest& request) {
  const std::string identifier = json::ObjectWriter()
                                     .String("type", "m.id.user")
                                     .OptionalString("user", request.user)
                                     .Finish();
  const std::string body = json::ObjectWriter()
                               .String("type", "m.login.password")
                               .Raw("identifier", identifier)
                               .OptionalString("password", request.password)
                               .Finish();
  auto answer = impl_->Perform("POST", {"login"}, body, DecodeLoginAnswer);
  if (!answer) return answer;
  impl_->accessToken = answer->accessToken;
  return answer;
}

error::Result<std::string> Client::SendMessageEvent(std::string_view roomId,
                                                    std::string_view eventType,
                                                    std::string_view contentJson) {
  const int32_t counter = impl_->txnCounter.fetch_add(1) + 1;
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const std::string txnId =
      std::string(kTxnPrefix) + "_" + std::to_string(nanos) + "_" + std::to_string(counter);
  return impl_->Perform("PUT", {"rooms", roomId, "send", eventType, txnId}, contentJson,
                        DecodeSendAnswer);
}

error::Result<void> Client::Logout() {
  auto done = impl_->Perform("POST", {"logout"}, "{}", DecodeEmptyAnswer);
  if (done) impl_->accessToken.clear();
  return done;
}

error::Result<std::vector<std::string>> Client::Versions() {
  return impl_->PerformAt("GET", FormRequestUrl(impl_->base, {"_matrix", "client", "versions"}), "",
                          DecodeVersionsAnswer);
}

error::Result<std::string> Client::ResolveRoomAlias(std::string_view alias) {
  return impl_->Perform("GET", {"directory", "room", alias}, "", DecodeRoomAliasAnswer);
}

error::Result<std::vector<std::string>> Client::JoinedRooms() {
  return impl_->Perform("GET", {"joined_rooms"}, "", DecodeJoinedRoomsAnswer);
}

error::Result<std::vector<std::string>> Client::InvitedRooms() {
  // Invitations come along whatever the filter; everything else is left out.
  constexpr std::string_view kFilter =
      R"({"presence":{"types":[]},"account_data":{"types":[]},"room":{"include_leave":false,)"
      R"("timeline":{"limit":0},"state":{"types":[]},"ephemeral":{"types":[]},)"
      R"("account_data":{"types":[]}}})";
  const Uri url = impl_->R0Url({"sync"}, {{"filter", std::string(kFilter)}, {"timeout", "0"}});
  return impl_->PerformAt("GET", url, "", DecodeInvitedRooms);
}

error::Result<void> Client::JoinRoom(std::string_view roomId) {
  return impl_->Perform("POST", {"rooms", roomId, "join"}, "{}", DecodeEmptyAnswer);
}

error::Result<std::optional<std::string>> Client::StateContent(std::string_view roomId,
                                                               std::string_view eventType) {
  const Uri url = impl_->R0Url({"rooms", roomId, "state", eventType});
  auto answer = impl_->transport.Exchange({"GET", url, "", impl_->accessToken});
  if (!answer) return std::move(answer.error());
  if (answer->status == 404) {
    const auto matrixError = ReadMatrixError(answer->body);
    if (matrixError && matrixError->errcode == "M_NOT_FOUND") return std::optional<std::string>();
  }
  if (answer->status < 200 || answer->status > 299) return StatusError("GET", url, *answer);
  if (auto syntax = json::CheckSyntax(answer->body)) return UnmarshalError(*syntax);
  return std::optional<std::string>(std::move(answer->body));
}

const std::vector<FollowedRedirect>& Client::LastRedirects() const {
  return impl_->transport.LastRedirects();
}

}  // namespace homeserver
