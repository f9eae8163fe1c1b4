#pragma once

#include <string>
#include <string_view>

#include "modules/error/error.h"

namespace config {

struct Bot {
  std::string HomeserverUrl;  // homeserver_url
  std::string User;           // user
  std::string Password;       // password
  std::string RoomId;         // room_id
};

struct Config {
  config::Bot Bot;  // bot
};

// The configuration of this process, filled once by LoadConfig and only read afterwards.
extern Config Cfg;

// Where the configuration lives, relative to the working directory.
inline constexpr std::string_view kPath = "../ravelmoor/config.yaml";

// Decodes a YAML text into a Config; the error text is what follows
// "failed to unmarshal config" on the fatal line.
error::Result<Config> Decode(std::string_view text);

// Reads the whole file at path; the error text is what follows "failed to load yaml file".
error::Result<std::string> ReadFile(std::string_view path);

// Reads and decodes kPath into Cfg, or ends the process with the fatal log line.
void LoadConfig();

}  // namespace config
