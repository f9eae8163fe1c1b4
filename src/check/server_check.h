#pragma once

#include <optional>

#include "check/checklist.h"
#include "check/file_check.h"
#include "check/settings_check.h"
#include "matrix/client.h"

namespace check {

// A client for the configured address, when the server there answers as a Matrix homeserver
// (GET /_matrix/client/versions); the checklist says why not.
std::optional<matrix::Client> ReachServer(const LoadedFile& file, Checklist& list);

// Whether the server lists the password login among its login types (GET /login); a FAIL that
// names the token way when it does not. When the list cannot be read, a warning, and the
// login that follows shows what the server takes.
bool OffersPasswordLogin(matrix::Client& client, const config::Bot& bot, Checklist& list);

// The checks that ask the server, through the program's own client: the server itself, the
// room alias, the session (the configured access token, or a password login), the room, and
// after a login the logout that ends the check's session; a token's session is never ended.
// With join, an invitation to the room is accepted. No message is sent.
void CheckAtServer(const LoadedFile& file, const SettingsVerdict& verdict, bool join,
                   Checklist& list);

}  // namespace check
