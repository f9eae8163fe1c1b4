#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "matrix/client.h"

namespace check {

// The requests that only the check sends, over the client's connection.

// GET /_matrix/client/versions, outside r0: the versions the server lists.
error::Result<std::vector<std::string>> Versions(matrix::Client& client);
// GET /joined_rooms.
error::Result<std::vector<std::string>> JoinedRooms(matrix::Client& client);
// GET /sync at once, with a filter that leaves out every event: the rooms the user is invited to.
error::Result<std::vector<std::string>> InvitedRooms(matrix::Client& client);
// POST /rooms/{roomId}/join with an empty object.
error::Result<void> JoinRoom(matrix::Client& client, std::string_view roomId);
// GET /rooms/{roomId}/state/{eventType}: the event's content as JSON text, or nothing when the
// room has no such state (404 M_NOT_FOUND).
error::Result<std::optional<std::string>> StateContent(matrix::Client& client,
                                                       std::string_view roomId,
                                                       std::string_view eventType);
// GET /login: the login types the server offers ("m.login.password", "m.login.sso", ...).
error::Result<std::vector<std::string>> LoginFlows(matrix::Client& client);

}  // namespace check
