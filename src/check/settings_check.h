#pragma once

#include "check/checklist.h"
#include "check/file_check.h"

namespace check {

// What the settings allow the checks after them to do.
struct SettingsVerdict {
  bool reachServer = false;  // homeserver_url names a scheme and a host
  bool logIn = false;        // ... and user and password are set
  bool roomIsAlias = false;  // room_id begins with "#": to be resolved at the server
};

// The four settings, without asking the server.
SettingsVerdict CheckSettings(const LoadedFile& file, Checklist& list);

}  // namespace check
