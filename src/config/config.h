#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.h"

namespace config {

// The bot's settings, under the key "bot". The decoder's mismatch texts name the records
// "config.Bot" and "config.Config" whatever the C++ names are.
struct Bot {
  std::string homeserverUrl;  // homeserver_url
  std::string user;           // user
  std::string password;       // password
  std::string roomId;         // room_id
  std::string accessToken;    // access_token: when set, used in place of a password login
  // Off by default: each run posts the plan as a new message. On: the first post of a local date
  // is a new message, and each later one edits it.
  bool editInPlace = false;        // edit_in_place
  std::string msgType = "m.text";  // msgtype: one of kMsgTypes
};

struct Config {
  Bot bot;  // bot
};

// The message types the bot may send: m.notice is the one other bots do not answer and that
// does not notify by default.
inline constexpr std::string_view kMsgTypes[] = {"m.text", "m.notice"};

// One setting under "bot": its key in the file, the member that holds it (a text or a YAML bool)
// and, for a text that takes only some values, those values. A null value leaves the member as
// it is by default.
struct Setting {
  std::string_view key;
  std::variant<std::string Bot::*, bool Bot::*> member;
  std::span<const std::string_view> allowed = {};
};

// The settings in the order the admin writes them. The loader decodes these keys and no
// others, and the check names every other key as one the program does not read.
inline constexpr Setting kSettings[] = {
    {"homeserver_url", &Bot::homeserverUrl},
    {"user", &Bot::user},
    {"password", &Bot::password},
    {"room_id", &Bot::roomId},
    {"access_token", &Bot::accessToken},
    {"edit_in_place", &Bot::editInPlace},
    {"msgtype", &Bot::msgType, kMsgTypes},
};

// The setting with this key, or nullptr; keys are compared exactly, case included.
inline const Setting* FindSetting(std::string_view key) {
  for (const Setting& s : kSettings) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// Where the configuration lives, relative to the working directory.
inline constexpr std::string_view kPath = "../ravelmoor/config.yaml";

// Decodes a YAML text into a Config; the error text is what follows
// "failed to unmarshal config" on the fatal line.
error::Result<Config> Decode(std::string_view text);

// Something in a configuration that decodes but is most likely not what the admin meant.
struct Finding {
  enum class Kind {
    kUnknownKey,        // a key the program does not read: a typo, or a key in another case
    kDuplicateKey,      // a key written twice in one mapping: the later value wins
    kTaggedEmptyValue,  // an unquoted value that YAML took for a type tag ("!AbC:x"): empty
  };
  Kind kind;
  int line;             // counted from 1
  std::string section;  // "" for the top level, "bot" inside it
  std::string text;     // the key, or the tag as written
};

// The findings of a text that parses as YAML, in the order of the document; the error is the
// syntax error that Decode would give.
error::Result<std::vector<Finding>> Inspect(std::string_view text);

// Reads the whole file at path; the error text is what follows "failed to load yaml file".
error::Result<std::string> ReadFile(std::string_view path);

// Reads the whole file at path; the error text is Load's: "failed to load yaml file ...".
error::Result<std::string> LoadText(std::string_view path);

// The settings and the findings of a file's text, from one parse; the error text is Load's:
// "failed to unmarshal config yaml: ...".
struct Examined {
  Config config;
  std::vector<Finding> findings;
};
error::Result<Examined> Examine(std::string_view text);

// Reads and decodes the file at path. The error text is the whole fatal line:
// "failed to load yaml file open ...: no such file or directory" or
// "failed to unmarshal config yaml: ...".
error::Result<Config> Load(std::string_view path);

}  // namespace config
