#include "config/config.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <vector>

#include "config/yaml_tree.h"
#include "posix/fd.h"
#include "posix/read_file.h"

namespace config {

namespace {

using yaml::Node;
using yaml::Ref;
using yaml::Tree;

// ---- decoding -----------------------------------------------------------------------------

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

class Decoder {
 public:
  void Document(Ref ref, Config& cfg) {
    if (ref.node == nullptr || IsNull(*ref.node)) return;
    if (ref.node->type != Node::Type::kMapping) return Mismatch(ref, "config.Config", true);
    ForEachMember(*ref.node, [&](std::string_view key, Ref value) {
      if (key == "bot") BotSection(value, cfg.bot);
    });
  }

  error::Result<Config> Finish(Config cfg) {
    if (errors_.empty()) return cfg;
    error::Error err(
        notMapping_ ? error::Error::Kind::kConfigShape : error::Error::Kind::kConfigType,
        "yaml: unmarshal errors:" + errors_);
    err.line = firstLine_;
    return err;
  }

 private:
  template <typename F>
  static void ForEachMember(const Node& map, F f) {
    for (size_t i = 0; i + 1 < map.children.size(); i += 2) {
      const Node& key = *map.children[i].node;
      if (key.type != Node::Type::kScalar) continue;  // a complex key names no setting
      f(key.value, map.children[i + 1]);
    }
  }

  void BotSection(Ref ref, Bot& bot) {
    if (IsNull(*ref.node)) {
      bot = Bot{};
      return;
    }
    if (ref.node->type != Node::Type::kMapping) return Mismatch(ref, "config.Bot", true);
    ForEachMember(*ref.node, [&](std::string_view key, Ref value) {
      if (const Setting* setting = FindSetting(key)) Value(value, *setting, bot);
    });
  }

  void Value(Ref ref, const Setting& setting, Bot& bot) {
    static const Bot kDefaults;
    if (const auto* text = std::get_if<std::string Bot::*>(&setting.member)) {
      TextValue(ref, setting, bot.**text, kDefaults.**text);
    } else {
      const auto flag = std::get<bool Bot::*>(setting.member);
      BoolValue(ref, bot.*flag, kDefaults.*flag);
    }
  }

  void TextValue(Ref ref, const Setting& setting, std::string& out, const std::string& byDefault) {
    const Node& n = *ref.node;
    if (n.type != Node::Type::kScalar) return Mismatch(ref, "string");
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    const auto& allowed = setting.allowed;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), n.value) == allowed.end()) {
      return NotAllowed(ref, setting);
    }
    out = n.value;
  }

  // A YAML 1.1 bool: true, yes, on, y and their capitalised forms, or the same for false.
  void BoolValue(Ref ref, bool& out, bool byDefault) {
    const Node& n = *ref.node;
    if (IsNull(n)) {
      out = byDefault;
      return;
    }
    if (n.type != Node::Type::kScalar || ShortTag(n) != "!!bool") return Mismatch(ref, "bool");
    static const std::regex kTrue("y|Y|yes|Yes|YES|true|True|TRUE|on|On|ON");
    static const std::regex kFalse("n|N|no|No|NO|false|False|FALSE|off|Off|OFF");
    if (std::regex_match(n.value, kTrue)) {
      out = true;
    } else if (std::regex_match(n.value, kFalse)) {
      out = false;
    } else {
      Mismatch(ref, "bool");  // "!!bool maybe"
    }
  }

  // "line 7: msgtype must be m.text or m.notice, not `m.emote`"
  void NotAllowed(Ref ref, const Setting& setting) {
    if (errors_.empty()) firstLine_ = ref.line;
    errors_ +=
        "\n  line " + std::to_string(ref.line) + ": " + std::string(setting.key) + " must be ";
    for (size_t i = 0; i < setting.allowed.size(); ++i) {
      if (i > 0) errors_ += i + 1 == setting.allowed.size() ? " or " : ", ";
      errors_ += setting.allowed[i];
    }
    errors_ += ", not `" + Shown(ref.node->value) + "`";
  }

  // A scalar as an error text shows it: at most ten bytes.
  static std::string Shown(const std::string& value) {
    return value.size() > 10 ? value.substr(0, 7) + "..." : value;
  }

  // One line of "yaml: unmarshal errors:"; record says that target is a mapping.
  void Mismatch(Ref ref, std::string_view target, bool record = false) {
    const Node& n = *ref.node;
    if (errors_.empty()) firstLine_ = ref.line;
    notMapping_ = notMapping_ || record;
    errors_ += "\n  line " + std::to_string(ref.line) + ": cannot unmarshal " + ShortTag(n);
    if (n.type == Node::Type::kScalar) {
      errors_ += " `" + Shown(n.value) + "`";
    }
    errors_ += " into ";
    errors_ += target;
  }

  std::string errors_;
  int firstLine_ = 0;
  bool notMapping_ = false;  // a mapping was wanted where the file holds something else
};

// Walks the two mappings the program reads and notes what an admin most likely did not mean.
class Inspector {
 public:
  std::vector<Finding> Run(Ref root) {
    if (root.node == nullptr || root.node->type != Node::Type::kMapping) return {};
    const auto isSection = [](std::string_view key) { return key == "bot"; };
    Mapping(*root.node, "", isSection, [&](std::string_view, Ref value) {
      if (value.node->type == Node::Type::kMapping) {
        const auto isSetting = [](std::string_view key) { return FindSetting(key) != nullptr; };
        Mapping(*value.node, "bot", isSetting,
                [&](std::string_view, Ref setting) { TaggedValue(setting); });
      }
    });
    return std::move(findings_);
  }

 private:
  template <typename Known, typename F>
  void Mapping(const Node& map, std::string_view section, Known known, F each) {
    std::vector<std::string_view> seen;
    for (size_t i = 0; i + 1 < map.children.size(); i += 2) {
      const Node& key = *map.children[i].node;
      if (key.type != Node::Type::kScalar) continue;
      const int line = map.children[i].line;
      if (std::find(seen.begin(), seen.end(), key.value) != seen.end()) {
        Note(Finding::Kind::kDuplicateKey, line, section, key.value);
      }
      seen.push_back(key.value);
      if (!known(key.value)) {
        Note(Finding::Kind::kUnknownKey, line, section, key.value);
        continue;
      }
      each(key.value, map.children[i + 1]);
    }
  }

  // A plain value that begins with "!" is read as a type tag, and the setting as empty.
  void TaggedValue(Ref ref) {
    const Node& n = *ref.node;
    if (n.type == Node::Type::kScalar && !n.tag.empty() && n.value.empty()) {
      Note(Finding::Kind::kTaggedEmptyValue, ref.line, "bot", n.tag);
    }
  }

  void Note(Finding::Kind kind, int line, std::string_view section, std::string_view text) {
    findings_.push_back({kind, line, std::string(section), std::string(text)});
  }

  std::vector<Finding> findings_;
};

error::Result<Config> DecodeTree(const Tree& tree) {
  Config cfg;
  Decoder decoder;
  decoder.Document(tree.root, cfg);
  return decoder.Finish(std::move(cfg));
}

error::Error UnmarshalFailure(const error::Error& decoding) {
  return decoding.Prefixed("failed to unmarshal config ");
}

}  // namespace

error::Result<Config> Decode(std::string_view text) {
  auto tree = yaml::Parse(text);
  if (!tree) return tree.error();
  return DecodeTree(*tree);
}

error::Result<std::vector<Finding>> Inspect(std::string_view text) {
  auto tree = yaml::Parse(text);
  if (!tree) return tree.error();
  return Inspector().Run(tree->root);
}

error::Result<Examined> Examine(std::string_view text) {
  auto tree = yaml::Parse(text);
  if (!tree) return UnmarshalFailure(tree.error());
  auto cfg = DecodeTree(*tree);
  if (!cfg) return UnmarshalFailure(cfg.error());
  return Examined{std::move(*cfg), Inspector().Run(tree->root)};
}

error::Result<std::string> ReadFile(std::string_view path) {
  const std::string p(path);
  // A file past the bound (or endless, as /dev/zero) is refused as soon as the bound is passed.
  constexpr size_t kMaxBytes = 16 << 20;
  posix::FileRead file = posix::ReadFileBounded(p, kMaxBytes);
  switch (file.status) {
    case posix::FileRead::Status::kRead:
      return std::move(file.data);
    case posix::FileRead::Status::kCannotOpen:
      return error::Error("open " + p + ": " + posix::ErrnoText(file.err));
    case posix::FileRead::Status::kCannotRead:
      return error::Error("read " + p + ": " + posix::ErrnoText(file.err));
    case posix::FileRead::Status::kTooLarge:
      break;
  }
  return error::Error("read " + p + ": file larger than " + std::to_string(kMaxBytes) + " bytes");
}

error::Result<std::string> LoadText(std::string_view path) {
  auto text = ReadFile(path);
  if (!text) return text.error().Prefixed("failed to load yaml file ");
  return text;
}

error::Result<Config> Load(std::string_view path) {
  auto text = LoadText(path);
  if (!text) return text.error();
  auto cfg = Decode(*text);
  if (!cfg) return UnmarshalFailure(cfg.error());
  return cfg;
}

}  // namespace config
