/*
 * Sends the requests that only the check needs, each as one Get or Post that pairs a path, given
 * in segments, with the function that decodes its answer. Errors go back to the caller, which
 * reports them. StateContent alone turns one of them, a missing state event, into an empty result.
 */
#include "check/server_requests.h"

#include <utility>

#include "check/check_answers.h"
#include "json/syntax.h"

namespace check {
namespace {

// A state event's content: any JSON text, kept as it came.
error::Result<std::string> DecodeContent(std::string_view body) {
  // CheckSyntax gives a value only when the text is not valid JSON, and that value is the error to
  // return.
  if (auto syntax = json::CheckSyntax(body)) return std::move(*syntax);
  return std::string(body);
}

}  // namespace

error::Result<std::vector<std::string>> Versions(matrix::Client& client) {
  // The last field, true, takes the path out of r0.
  return client.Get({{"versions"}, {}, true}, DecodeVersionsAnswer);
}

error::Result<std::vector<std::string>> JoinedRooms(matrix::Client& client) {
  return client.Get({{"joined_rooms"}}, DecodeJoinedRoomsAnswer);
}

error::Result<std::vector<std::string>> InvitedRooms(matrix::Client& client) {
  // Invitations come along whatever the filter; everything else is left out.
  constexpr std::string_view kFilter =
      R"({"presence":{"types":[]},"account_data":{"types":[]},"room":{"include_leave":false,)"
      R"("timeline":{"limit":0},"state":{"types":[]},"ephemeral":{"types":[]},)"
      R"("account_data":{"types":[]}}})";
  // A timeout of 0 makes the server answer at once instead of waiting for news.
  return client.Get({{"sync"}, {{"filter", std::string(kFilter)}, {"timeout", "0"}}},
                    DecodeInvitedRooms);
}

error::Result<void> JoinRoom(matrix::Client& client, std::string_view roomId) {
  return client.Post({{"rooms", roomId, "join"}}, "{}", DecodeJoinAnswer);
}

error::Result<std::optional<std::string>> StateContent(matrix::Client& client,
                                                       std::string_view roomId,
                                                       std::string_view eventType) {
  auto content = client.Get({{"rooms", roomId, "state", eventType}}, DecodeContent);
  if (content) return std::optional<std::string>(std::move(*content));
  const error::Error& err = content.error();
  // Status and code must both match. A 404 from a proxy, or one with another code, stays an error;
  // otherwise a wrong path could read as a room without encryption.
  if (err.kind == error::Error::Kind::kHttpStatus && err.status == 404 &&
      err.errcode == "M_NOT_FOUND") {
    return std::optional<std::string>();
  }
  return std::move(content.error());
}

error::Result<std::vector<std::string>> LoginFlows(matrix::Client& client) {
  return client.Get({{"login"}}, DecodeLoginFlowsAnswer);
}

}  // namespace check
