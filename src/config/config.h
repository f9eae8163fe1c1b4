#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace config {

// The bot's settings, under the key "bot". The decoder's mismatch texts name the records
// "config.Bot" and "config.Config" whatever the C++ names are.
struct Bot {
  std::string homeserverUrl;  // homeserver_url
  std::string user;           // user
  std::string password;       // password
  std::string roomId;         // room_id
};

struct Config {
  Bot bot;  // bot
};

// Where the configuration lives, relative to the working directory.
inline constexpr std::string_view kPath = "../ravelmoor/config.yaml";

// Decodes a YAML text into a Config; the error text is what follows
// "failed to unmarshal config" on the fatal line.
error::Result<Config> Decode(std::string_view text);

// Reads the whole file at path; the error text is what follows "failed to load yaml file".
error::Result<std::string> ReadFile(std::string_view path);

// Reads and decodes the file at path. The error text is the whole fatal line:
// "failed to load yaml file open ...: no such file or directory" or
// "failed to unmarshal config yaml: ...".
error::Result<Config> Load(std::string_view path);

}  // namespace config
