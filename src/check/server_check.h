#pragma once

#include "check/checklist.h"
#include "check/file_check.h"
#include "check/settings_check.h"

namespace check {

// The checks that ask the server, through the program's own client: the server itself, the
// room alias, the login, the room, and the logout that ends the check's session. With join,
// an invitation to the room is accepted. No message is sent.
void CheckAtServer(const LoadedFile& file, const SettingsVerdict& verdict, bool join,
                   Checklist& list);

}  // namespace check
