#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.h"

namespace config {

// The entry fields a room may hide, by the names of the plan's JSON.
inline constexpr std::string_view kHideableFields[] = {
    "hour", "class", "representative", "teacher", "subject", "room", "note"};

// One class room: it gets the plan's entries of its classes only, without the hidden fields.
// The decoder's mismatch texts name the record "config.Room".
struct Room {
  std::string roomId;                // room_id: a room ID ("!...") or an alias ("#...")
  std::vector<std::string> classes;  // classes: names, or prefixes ending in "*"; never empty
  std::vector<std::string> hide;     // hide: names from kHideableFields
  int line = 0;                      // where the room's item begins in the file, from 1
};

// How a day's entries are written: the list of lines, or one table row an entry.
enum class Layout { kList, kTable };
inline constexpr std::string_view kLayouts[] = {"list", "table"};  // in the order of Layout

// The local hours in which a change alert may be sent, in minutes after midnight; start is
// never after end.
struct NotifyHours {
  int startMinute = 0;
  int endMinute = 0;
};

// The bot's settings, under the key "bot". The decoder's mismatch texts name the records
// "config.Bot" and "config.Config" whatever the C++ names are.
struct Bot {
  std::string homeserverUrl;  // homeserver_url
  std::string user;           // user
  std::string password;       // password
  std::string roomId;         // room_id: the whole plan's room
  std::string accessToken;    // access_token: when set, used in place of a password login
  // Off by default: each run posts the plan as a new message. On: the first post of a local date
  // is a new message, and each later one edits it.
  bool editInPlace = false;        // edit_in_place
  std::string msgType = "m.text";  // msgtype: one of kMsgTypes
  // The class rooms, in the order of the file; empty by default. Set only with edit_in_place.
  std::vector<Room> rooms;  // rooms
  // A short new message beside an edit that changed the entries. Set only with edit_in_place.
  bool notifyChanges = false;              // notify_changes
  std::optional<NotifyHours> notifyHours;  // notify_hours: "HH:MM-HH:MM"; none: at any hour
  Layout layout = Layout::kList;           // layout: one of kLayouts
  // How long a run waits in all for the retries of answers 429; 120 when rooms are set and the
  // file does not say, else 0 (no retry).
  int rateLimitWaitSeconds = 0;  // rate_limit_wait
};

struct Config {
  Bot bot;  // bot
};

// The message types the bot may send: m.notice is the one other bots do not answer and that
// does not notify by default.
inline constexpr std::string_view kMsgTypes[] = {"m.text", "m.notice"};

// A rule a text must keep besides its type, and what the error text says it must be.
struct Rule {
  bool (*accepts)(std::string_view value);
  std::string_view mustBe;  // completes "line 5: room_id must be ..., not `x`"
};
bool IsRoomIdOrAlias(std::string_view value);
bool IsClassPattern(std::string_view value);
inline constexpr Rule kRoomIdRule = {IsRoomIdOrAlias,
                                     "a room ID (\"!...\") or an alias (\"#...\")"};
inline constexpr Rule kClassRule = {IsClassPattern, "a class name or a prefix ending in *"};

// The longest wait that rate_limit_wait may set, and the wait when rooms are set and it is not,
// in seconds.
inline constexpr int kMaxRateLimitWait = 3600;
inline constexpr int kRoomsRateLimitWait = 120;

// One setting of a record: its key in the file and the member that holds it, as a text, a
// YAML bool, a list of texts ([]string), a whole number of seconds, a layout word, an
// "HH:MM-HH:MM" span or a list of rooms (each a record of kRoomSettings). A text, or each text of
// a list, may take only the allowed values, or only those that keep a rule. A null value leaves
// the member as it is by default; a setting a record cannot do without says so when it is
// missing, null or an empty list.
template <typename Record>
struct Setting {
  std::string_view key;
  std::variant<std::string Record::*, bool Record::*, std::vector<std::string> Record::*,
               int Record::*, Layout Record::*, std::optional<NotifyHours> Record::*,
               std::vector<Room> Record::*>
      member;
  std::span<const std::string_view> allowed = {};
  const Rule* rule = nullptr;
  std::string_view whenMissing = {};  // "classes must name one class or more"
};

// The settings of one class room.
inline constexpr Setting<Room> kRoomSettings[] = {
    {"room_id",
     &Room::roomId,
     {},
     &kRoomIdRule,
     "room_id must be set, to a room ID (\"!...\") or an alias (\"#...\")"},
    {"classes", &Room::classes, {}, &kClassRule, "classes must name one class or more"},
    {"hide", &Room::hide, kHideableFields},
};

// The settings in the order the admin writes them. The loader decodes these keys and no
// others, and the check names every other key as one the program does not read.
inline constexpr Setting<Bot> kSettings[] = {
    {"homeserver_url", &Bot::homeserverUrl},
    {"user", &Bot::user},
    {"password", &Bot::password},
    {"room_id", &Bot::roomId},
    {"access_token", &Bot::accessToken},
    {"edit_in_place", &Bot::editInPlace},
    {"msgtype", &Bot::msgType, kMsgTypes},
    {"rooms", &Bot::rooms},
    {"notify_changes", &Bot::notifyChanges},
    {"notify_hours", &Bot::notifyHours},
    {"layout", &Bot::layout, kLayouts},
    {"rate_limit_wait", &Bot::rateLimitWaitSeconds},
};

// The setting with this key in a table, or nullptr; keys are compared exactly, case included.
template <typename Record, size_t N>
const Setting<Record>* FindSetting(const Setting<Record> (&table)[N], std::string_view key) {
  for (const Setting<Record>& s : table) {
    if (s.key == key) return &s;
  }
  return nullptr;
}
inline const Setting<Bot>* FindSetting(std::string_view key) { return FindSetting(kSettings, key); }

// Where the configuration lives, relative to the working directory.
inline constexpr std::string_view kPath = "../ravelmoor/config.yaml";

// Something in a configuration that decodes but is most likely not what the admin meant.
struct Finding {
  enum class Kind {
    kUnknownKey,        // a key the program does not read: a typo, or a key in another case
    kDuplicateKey,      // a key written twice in one mapping: the later value wins
    kTaggedEmptyValue,  // an unquoted value that YAML took for a type tag ("!AbC:x"): empty
  };
  Kind kind;
  int line;             // counted from 1
  std::string section;  // "" for the top level, "bot" inside it, "rooms" in a room's item
  std::string text;     // the key, or the tag as written
};

// A value the decoder refused, for code that advises on it; the error text says the same in
// words.
struct Refusal {
  enum class Kind {
    kType,              // a value of another YAML type than the setting takes
    kValue,             // a value of the right type that the setting does not take
    kListedTwice,       // a room's room_id names a room listed elsewhere in the file too
    kNeedsEditInPlace,  // a setting that works only with edit_in_place: true
  };
  Kind kind;
  int line;             // counted from 1
  std::string section;  // "" for the top level, "bot" inside it, "rooms" in a room's item
  std::string key;      // the setting; the section's own key when the section is no mapping
};

// Reads and decodes the file at path, for the run. The error text is the whole fatal line:
// "failed to load yaml file open ...: no such file or directory" or
// "failed to unmarshal config yaml: ...".
error::Result<Config> Load(std::string_view path);

// Load's decoding of a text in memory, with its error texts.
error::Result<Config> Decode(std::string_view text);

// The file at path as the check reads it, from one read and one parse: the text whose lines its
// hints name, and the settings with what the admin most likely did not mean, or Load's error
// with the values it refused.
struct Examined {
  std::string text;
  error::Result<Config> config;
  std::vector<Finding> findings;  // in the order of the document, when the settings decode
  std::vector<Refusal> refusals;  // in the order of the error's lines, when they do not
};
// The error, Load's, says why the file cannot be read.
error::Result<Examined> Examine(std::string_view path);

}  // namespace config
