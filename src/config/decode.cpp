#include "config/decode.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <string_view>

namespace config {
namespace {

using yaml::Node;
using yaml::Ref;

constexpr std::string_view kLongTagPrefix = "tag:yaml.org,2002:";

bool IsNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

bool IsNull(const Node& n) {
  if (n.type != Node::Type::kScalar) return false;
  if (n.tag == "tag:yaml.org,2002:null") return true;
  return n.tag.empty() && n.plain && IsNullWord(n.value);
}

// The short tag of a plain scalar as YAML 1.1 resolves it.
std::string ResolvePlain(const std::string& s) {
  if (IsNullWord(s)) return "!!null";
  static const std::regex kBool(
      "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
  static const std::regex kInt(
      "[-+]?(0b[01_]+|0[0-7_]+|(0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+|[1-9][0-9_]*(:[0-5]?[0-9])+)");
  static const std::regex kFloat(
      "[-+]?(([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[0-9][0-9_]*[eE][-+]?[0-9]+|"
      "[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|\\.(inf|Inf|INF))|\\.(nan|NaN|NAN)");
  static const std::regex kTimestamp(
      "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?)?");
  if (std::regex_match(s, kBool)) return "!!bool";
  if (std::regex_match(s, kInt)) return "!!int";
  if (s != "." && std::regex_match(s, kFloat)) return "!!float";
  if (std::regex_match(s, kTimestamp)) return "!!timestamp";
  if (s == "<<") return "!!merge";
  return "!!str";
}

// A scalar as an error text shows it: at most ten bytes.
std::string Shown(const std::string& value) {
  return value.size() > 10 ? value.substr(0, 7) + "..." : value;
}

// "06:00-21:00" as minutes after midnight, or nothing when it is not of that form or starts
// after it ends.
std::optional<NotifyHours> ParseHours(const std::string& value) {
  static const std::regex kSpan("([01][0-9]|2[0-3]):([0-5][0-9])-([01][0-9]|2[0-3]):([0-5][0-9])");
  std::smatch m;
  if (!std::regex_match(value, m, kSpan)) return std::nullopt;
  const NotifyHours hours{std::stoi(m[1]) * 60 + std::stoi(m[2]),
                          std::stoi(m[3]) * 60 + std::stoi(m[4])};
  if (hours.startMinute > hours.endMinute) return std::nullopt;
  return hours;
}

constexpr std::string_view kHoursMustBe = "HH:MM-HH:MM, its start not after its end";
constexpr std::string_view kRoomsNeedEdits =
    "a run that failed in one room is repeated by the next, and only edits make the repeat "
    "harmless in the rooms already done";
constexpr std::string_view kAlertsNeedEdits =
    "an alert tells of an edit of the day's message, and without edit_in_place there are none";

// Where a value is written: its section ("" for the top level, "bot", "rooms") and its key.
struct Where {
  std::string_view section;
  std::string_view key;
};

// What a setting's values may be besides their type.
struct Limits {
  std::span<const std::string_view> allowed;
  const Rule* rule = nullptr;
};

// A key of a record as the file writes it: its line (0 when its value is null) and whether its
// value is null or an empty list.
struct KeyLine {
  std::string_view key;
  int line = 0;
  bool missing = false;
};
using KeyLines = std::vector<KeyLine>;

const KeyLine* Find(const KeyLines& lines, std::string_view key) {
  for (const KeyLine& k : lines) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

int LineOf(const KeyLines& lines, std::string_view key) {
  const KeyLine* k = Find(lines, key);
  return k == nullptr ? 0 : k->line;
}

class Decoder {
 public:
  explicit Decoder(std::vector<Refusal>* refusals) : refusals_(refusals) {}

  void Document(Ref ref, Config& cfg) {
    if (ref.node == nullptr || IsNull(*ref.node)) return;
    if (ref.node->type != Node::Type::kMapping) {
      return Mismatch(ref, {"", ""}, "config.Config", true);
    }
    ForEachMember(*ref.node, [&](std::string_view key, int, Ref value) {
      if (key == "bot") BotSection(value, cfg.bot);
    });
  }

  // The settings, or one line for each refused value in the order of the document: the rules
  // that span settings are only known at its end.
  error::Result<Config> Finish(Config cfg) {
    AcrossSettings(cfg.bot);
    if (refused_.empty()) return cfg;
    std::stable_sort(refused_.begin(), refused_.end(), [](const Refused& a, const Refused& b) {
      return a.refusal.line < b.refusal.line;
    });
    std::string text = "yaml: unmarshal errors:";
    for (const Refused& r : refused_) {
      text += "\n  line " + std::to_string(r.refusal.line) + ": " + r.text;
      if (refusals_ != nullptr) refusals_->push_back(r.refusal);
    }
    error::Error err(
        notMapping_ ? error::Error::Kind::kConfigShape : error::Error::Kind::kConfigType, text);
    err.line = refused_.front().refusal.line;
    return err;
  }

 private:
  template <typename F>
  static void ForEachMember(const Node& map, F f) {
    for (size_t i = 0; i + 1 < map.children.size(); i += 2) {
      const Node& key = *map.children[i].node;
      if (key.type != Node::Type::kScalar) continue;  // a complex key names no setting
      f(key.value, map.children[i].line, map.children[i + 1]);
    }
  }

  void BotSection(Ref ref, Bot& bot) {
    if (IsNull(*ref.node)) {
      bot = Bot{};
      botLines_.clear();
      roomIdLines_.clear();
      return;
    }
    if (ref.node->type != Node::Type::kMapping) {
      return Mismatch(ref, {"", "bot"}, "config.Bot", true);
    }
    Record(ref.node, ref.line, "bot", kSettings, bot, botLines_);
  }

  // The settings of one mapping by the rows of its table; a later key of the same name wins.
  // A null map (a null item of a list) holds no settings; line is where it begins.
  template <typename R, size_t N>
  void Record(const Node* map, int line, std::string_view section, const Setting<R> (&table)[N],
              R& out, KeyLines& lines) {
    static const R kDefaults{};
    if (map != nullptr) {
      ForEachMember(*map, [&](std::string_view key, int keyLine, Ref value) {
        const Setting<R>* s = FindSetting(table, key);
        if (s == nullptr) return;
        const Where at{section, s->key};
        const Limits limits{s->allowed, s->rule};
        std::visit([&](auto member) { Take(value, at, limits, out.*member, kDefaults.*member); },
                   s->member);
        const bool missing = IsNull(*value.node) || (value.node->type == Node::Type::kSequence &&
                                                     value.node->children.empty());
        if (missing && !s->whenMissing.empty()) {
          Add(keyLine, at, Refusal::Kind::kValue, std::string(s->whenMissing));
        }
        Note(lines, {s->key, IsNull(*value.node) ? 0 : keyLine, missing});
      });
    }
    for (const Setting<R>& s : table) {
      if (!s.whenMissing.empty() && Find(lines, s.key) == nullptr) {
        Add(line, {section, s.key}, Refusal::Kind::kValue, std::string(s.whenMissing));
      }
    }
  }

  static void Note(KeyLines& lines, const KeyLine& line) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const KeyLine& k) { return k.key == line.key; });
    if (it == lines.end()) {
      lines.push_back(line);
    } else {
      *it = line;
    }
  }

  void Take(Ref ref, Where at, Limits limits, std::string& out, const std::string& byDefault) {
    const Node& n = *ref.node;
    if (n.type != Node::Type::kScalar) return Mismatch(ref, at, "string");
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (Keeps(ref.line, at, limits, n.value)) out = n.value;
  }

  // A YAML 1.1 bool: true, yes, on, y and their capitalised forms, or the same for false.
  void Take(Ref ref, Where at, Limits, bool& out, bool byDefault) {
    const Node& n = *ref.node;
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (n.type != Node::Type::kScalar || ShortTag(n) != "!!bool") return Mismatch(ref, at, "bool");
    static const std::regex kTrue("y|Y|yes|Yes|YES|true|True|TRUE|on|On|ON");
    static const std::regex kFalse("n|N|no|No|NO|false|False|FALSE|off|Off|OFF");
    if (std::regex_match(n.value, kTrue)) {
      out = true;
    } else if (std::regex_match(n.value, kFalse)) {
      out = false;
    } else {
      Mismatch(ref, at, "bool");  // "!!bool maybe"
    }
  }

  // A list of texts; a null item is an empty text.
  void Take(Ref ref, Where at, Limits limits, std::vector<std::string>& out,
            const std::vector<std::string>& byDefault) {
    const Node& n = *ref.node;
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (n.type != Node::Type::kSequence) return Mismatch(ref, at, "[]string");
    out.clear();
    for (const Ref& item : n.children) {
      if (item.node->type != Node::Type::kScalar) {
        Mismatch(item, at, "string");
        continue;
      }
      const std::string value = IsNull(*item.node) ? std::string() : item.node->value;
      if (Keeps(item.line, at, limits, value)) out.push_back(value);
    }
    // A room that hides every field would post entries with nothing in them.
    const auto kept = [&](std::string_view w) {
      return std::find(out.begin(), out.end(), w) != out.end();
    };
    if (!limits.allowed.empty() &&
        std::all_of(limits.allowed.begin(), limits.allowed.end(), kept)) {
      Add(ref.line, at, Refusal::Kind::kValue,
          std::string(at.key) + " must leave one field or more to show");
    }
  }

  // A whole number of seconds, written in decimal digits.
  void Take(Ref ref, Where at, Limits, int& out, int byDefault) {
    const Node& n = *ref.node;
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (n.type != Node::Type::kScalar || ShortTag(n) != "!!int") return Mismatch(ref, at, "int");
    static const std::regex kSeconds("0|[1-9][0-9]{0,3}");
    if (!std::regex_match(n.value, kSeconds) || std::stoi(n.value) > kMaxRateLimitWait) {
      return Refuse(ref.line, at,
                    "a whole number of seconds from 0 to " + std::to_string(kMaxRateLimitWait),
                    n.value);
    }
    out = std::stoi(n.value);
  }

  void Take(Ref ref, Where at, Limits limits, Layout& out, Layout byDefault) {
    const Node& n = *ref.node;
    if (n.type != Node::Type::kScalar) return Mismatch(ref, at, "string");
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (!Keeps(ref.line, at, limits, n.value)) return;
    const auto word = std::find(limits.allowed.begin(), limits.allowed.end(), n.value);
    out = static_cast<Layout>(word - limits.allowed.begin());
  }

  void Take(Ref ref, Where at, Limits, std::optional<NotifyHours>& out,
            const std::optional<NotifyHours>& byDefault) {
    const Node& n = *ref.node;
    if (n.type != Node::Type::kScalar) return Mismatch(ref, at, "string");
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    auto hours = ParseHours(n.value);
    if (!hours) return Refuse(ref.line, at, kHoursMustBe, n.value);
    out = hours;
  }

  // The class rooms, each a record of kRoomSettings. A null item is a room with no settings.
  void Take(Ref ref, Where at, Limits, std::vector<Room>& out, const std::vector<Room>&) {
    const Node& n = *ref.node;
    out.clear();
    roomIdLines_.clear();
    if (IsNull(n)) return;
    if (n.type != Node::Type::kSequence) return Mismatch(ref, at, "[]config.Room");
    for (const Ref& item : n.children) {
      if (!IsNull(*item.node) && item.node->type != Node::Type::kMapping) {
        Mismatch(item, at, "config.Room");
        continue;
      }
      Room room;
      room.line = item.line;
      KeyLines lines;
      Record(IsNull(*item.node) ? nullptr : item.node, item.line, "rooms", kRoomSettings, room,
             lines);
      const int idLine = LineOf(lines, "room_id") != 0 ? LineOf(lines, "room_id") : item.line;
      for (size_t i = 0; i < out.size(); ++i) {
        if (!room.roomId.empty() && out[i].roomId == room.roomId) {
          ListedTwice(idLine, roomIdLines_[i], room.roomId);
          break;
        }
      }
      out.push_back(std::move(room));
      roomIdLines_.push_back(idLine);
    }
  }

  // The rules that span settings, over the settings as the whole document leaves them.
  void AcrossSettings(Bot& bot) {
    for (size_t i = 0; i < bot.rooms.size(); ++i) {
      if (!bot.roomId.empty() && bot.rooms[i].roomId == bot.roomId) {
        ListedTwice(roomIdLines_[i], LineOf(botLines_, "room_id"), bot.roomId);
      }
    }
    if (!bot.rooms.empty() && !bot.editInPlace) {
      NeedsEdits(LineOf(botLines_, "rooms"), "rooms", kRoomsNeedEdits);
    }
    if (bot.notifyChanges && !bot.editInPlace) {
      NeedsEdits(LineOf(botLines_, "notify_changes"), "notify_changes", kAlertsNeedEdits);
    }
    if (!bot.rooms.empty() && LineOf(botLines_, "rate_limit_wait") == 0) {
      bot.rateLimitWaitSeconds = kRoomsRateLimitWait;
    }
  }

  // Whether value is one the setting takes; if not, the line that says what it must be.
  bool Keeps(int line, Where at, Limits limits, const std::string& value) {
    const auto& allowed = limits.allowed;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
      std::string words;
      for (size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) words += i + 1 == allowed.size() ? " or " : ", ";
        words += allowed[i];
      }
      Refuse(line, at, words, value);
      return false;
    }
    if (limits.rule != nullptr && !limits.rule->accepts(value)) {
      Refuse(line, at, limits.rule->mustBe, value);
      return false;
    }
    return true;
  }

  // "line 7: msgtype must be m.text or m.notice, not `m.emote`"
  void Refuse(int line, Where at, std::string_view mustBe, const std::string& value) {
    Add(line, at, Refusal::Kind::kValue,
        std::string(at.key) + " must be " + std::string(mustBe) + ", not `" + Shown(value) + "`");
  }

  // "line 9: room_id `!r5a:sc...` is listed twice (also on line 5)"
  void ListedTwice(int line, int otherLine, const std::string& roomId) {
    Add(line, {"rooms", "room_id"}, Refusal::Kind::kListedTwice,
        "room_id `" + Shown(roomId) + "` is listed twice (also on line " +
            std::to_string(otherLine) + ")");
  }

  // "line 4: rooms needs edit_in_place: true: ..."
  void NeedsEdits(int line, std::string_view key, std::string_view why) {
    Add(line, {"bot", key}, Refusal::Kind::kNeedsEditInPlace,
        std::string(key) + " needs edit_in_place: true: " + std::string(why));
  }

  // One line of "yaml: unmarshal errors:"; record says that target is a mapping.
  void Mismatch(Ref ref, Where at, std::string_view target, bool record = false) {
    const Node& n = *ref.node;
    notMapping_ = notMapping_ || record;
    std::string text = "cannot unmarshal " + ShortTag(n);
    if (n.type == Node::Type::kScalar) text += " `" + Shown(n.value) + "`";
    text += " into ";
    text += target;
    Add(ref.line, at, Refusal::Kind::kType, text);
  }

  void Add(int line, Where at, Refusal::Kind kind, std::string text) {
    refused_.push_back(
        {{kind, line, std::string(at.section), std::string(at.key)}, std::move(text)});
  }

  struct Refused {
    Refusal refusal;
    std::string text;  // after "line N: "
  };

  std::vector<Refusal>* refusals_;
  std::vector<Refused> refused_;
  bool notMapping_ = false;  // a mapping was wanted where the file holds something else
  KeyLines botLines_;
  std::vector<int> roomIdLines_;  // the line of each room's room_id, or of its item
};

}  // namespace

std::string ShortTag(const Node& n) {
  if (!n.tag.empty() && n.tag != "!") {
    std::string_view t = n.tag;
    if (t.substr(0, kLongTagPrefix.size()) == kLongTagPrefix) {
      return "!!" + std::string(t.substr(kLongTagPrefix.size()));
    }
    return n.tag;
  }
  switch (n.type) {
    case Node::Type::kMapping:
      return "!!map";
    case Node::Type::kSequence:
      return "!!seq";
    case Node::Type::kScalar:
      break;
  }
  return n.plain && n.tag.empty() ? ResolvePlain(n.value) : "!!str";
}

error::Result<Config> DecodeTree(const yaml::Tree& tree, std::vector<Refusal>* refusals) {
  Config cfg;
  Decoder decoder(refusals);
  decoder.Document(tree.root, cfg);
  return decoder.Finish(std::move(cfg));
}

}  // namespace config
