/*
 * Logs in to a Matrix homeserver, sends events and logs out, each as one call of Perform. Perform
 * builds the URL, makes the exchange and tells three failures apart: no answer, a status outside
 * 2xx, and a body that does not decode. Impl holds what the calls share: the base address, the
 * access token and the transaction counter. A successful Login has to come before the calls that
 * need the token.
 */
#include "homeserver/client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "homeserver/answers.h"
#include "homeserver/transport.h"
#include "homeserver/uri.h"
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
  // Members are initialized in the order of their declaration. shownBase copies base, since
  // baseUrl has been moved from by then, so base must stay declared ahead of it.
  Impl(Uri baseUrl, std::string_view address, const Limits& limits)
      : base(std::move(baseUrl)),
        shownBase(base),
        addressHasAt(address.find('@') != std::string_view::npos),
        transport(limits, std::string(kUserAgent)) {
    if (PathMayHoldPassword(address)) shownBase.path = "/***";
  }

  // Sends one request under /_matrix/client/r0 and decodes a 2xx answer with decode.
  template <typename Decode>
  auto Perform(std::string_view method, const std::vector<std::string_view>& endpoint,
               std::string_view body, Decode decode) -> decltype(decode(std::string_view())) {
    std::vector<std::string_view> segments = {"_matrix", "client", "r0"};
    // These are views, so the caller's strings must live until Perform returns.
    segments.insert(segments.end(), endpoint.begin(), endpoint.end());
    const Uri url = FormRequestUrl(base, segments);
    auto answer = transport.Exchange({method, url, body, accessToken, addressHasAt});
    if (!answer) return std::move(answer.error());
    // A redirect status that is still the final answer counts as a failure too.
    if (answer->status < 200 || answer->status > 299) {
      // The request went to base; the error text gets the same path built on shownBase.
      return StatusError(method, FormRequestUrl(shownBase, segments), *answer);
    }
    auto decoded = decode(answer->body);
    if (!decoded) return UnmarshalError(decoded.error());
    return decoded;
  }

  Uri base;
  Uri shownBase;            // the base as the path of a refused request shows it
  bool addressHasAt;        // a password in it may show anywhere in a URL: see ShownUrl
  std::string accessToken;  // from the login, until the logout
  std::atomic<int32_t> txnCounter{0};
  Transport transport;
};

// This and the members below are defined here because unique_ptr needs the complete Impl to
// destroy it. A moved-from Client has no Impl, so it can just be destroyed or assigned to.
Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

error::Result<Client> Client::Create(std::string_view homeserverUrl, Limits limits) {
  auto base = ParseHomeserverAddress(homeserverUrl);
  if (!base) return std::move(base.error());
  // The unparsed address goes along because the constructor searches its text.
  return Client(std::make_unique<Impl>(std::move(*base), homeserverUrl, limits));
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
  // Copied rather than moved, because the caller gets the whole answer too.
  impl_->accessToken = answer->accessToken;
  return answer;
}

error::Result<std::string> Client::SendMessageEvent(std::string_view roomId,
                                                    std::string_view eventType,
                                                    std::string_view contentJson) {
  // fetch_add returns the old value, so the first event gets 1. The counter keeps two IDs apart
  // when the clock reads the same for both.
  const int32_t counter = impl_->txnCounter.fetch_add(1) + 1;
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  // A homeserver recognizes a repeated request by this ID. Each call makes a new one, so calling
  // again after a failure may send the event twice.
  const std::string txnId =
      std::string(kTxnPrefix) + "_" + std::to_string(nanos) + "_" + std::to_string(counter);
  return impl_->Perform("PUT", {"rooms", roomId, "send", eventType, txnId}, contentJson,
                        DecodeSendAnswer);
}

error::Result<void> Client::Logout() {
  auto done = impl_->Perform("POST", {"logout"}, "{}", DecodeEmptyAnswer);
  // After a failure the token stays, so that Logout can be tried again.
  if (done) impl_->accessToken.clear();
  return done;
}

}  // namespace homeserver
