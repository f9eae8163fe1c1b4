#pragma once

#include "check/checklist.h"
#include "check/file_check.h"

namespace check {

// What the settings allow the checks after them to do.
struct SettingsVerdict {
  bool reachServer = false;  // homeserver_url names a scheme and a host
  bool logIn = false;        // ... and user and password are set, for a password login
  bool useToken = false;     // ... and access_token is set, fit for a header: no login
  bool roomIsAlias = false;  // room_id begins with "#": to be resolved at the server
};

// What the settings are checked for: the next run of ravelmoor, or the password login of
// --new-token, which needs user and password whatever else is set, and no room.
enum class Purpose { kRun, kNewToken };

// The settings, without asking the server.
SettingsVerdict CheckSettings(const LoadedFile& file, Checklist& list,
                              Purpose purpose = Purpose::kRun);

}  // namespace check
