#include "config/config.h"

#include <algorithm>
#include <vector>

#include "config/decode.h"
#include "config/yaml_tree.h"
#include "posix/fd.h"
#include "posix/read_file.h"

namespace config {

bool IsRoomIdOrAlias(std::string_view value) {
  return value.size() > 1 && (value.front() == '!' || value.front() == '#');
}

// A class as the plan's class field names it, which splits on commas, slashes and blanks: no
// such byte, and a "*" only at the end, after a prefix.
bool IsClassPattern(std::string_view value) {
  if (value.empty() || value == "*") return false;
  const size_t star = value.find('*');
  if (star != std::string_view::npos && star + 1 != value.size()) return false;
  return value.find_first_of(",/ \t\r\n") == std::string_view::npos;
}

namespace {

using yaml::Node;
using yaml::Ref;
using yaml::Tree;

// Walks the mappings the program reads (the document, bot, each room) and notes what an admin
// most likely did not mean.
class Inspector {
 public:
  std::vector<Finding> Run(Ref root) {
    if (root.node == nullptr || root.node->type != Node::Type::kMapping) return {};
    const auto isSection = [](std::string_view key) { return key == "bot"; };
    Mapping(*root.node, "", isSection, [&](std::string_view, Ref value) {
      if (value.node->type == Node::Type::kMapping) Bot(*value.node);
    });
    return std::move(findings_);
  }

 private:
  void Bot(const Node& bot) {
    const auto isSetting = [](std::string_view key) { return FindSetting(key) != nullptr; };
    Mapping(bot, "bot", isSetting, [&](std::string_view key, Ref setting) {
      TaggedValue(setting, "bot");
      if (key != "rooms" || setting.node->type != Node::Type::kSequence) return;
      for (const Ref& room : setting.node->children) {
        if (room.node->type == Node::Type::kMapping) Room(*room.node);
      }
    });
  }

  void Room(const Node& room) {
    const auto isSetting = [](std::string_view key) {
      return FindSetting(kRoomSettings, key) != nullptr;
    };
    Mapping(room, "rooms", isSetting,
            [&](std::string_view, Ref setting) { TaggedValue(setting, "rooms"); });
  }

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
  void TaggedValue(Ref ref, std::string_view section) {
    const Node& n = *ref.node;
    if (n.type == Node::Type::kScalar && !n.tag.empty() && n.value.empty()) {
      Note(Finding::Kind::kTaggedEmptyValue, ref.line, section, n.tag);
    }
  }

  void Note(Finding::Kind kind, int line, std::string_view section, std::string_view text) {
    findings_.push_back({kind, line, std::string(section), std::string(text)});
  }

  std::vector<Finding> findings_;
};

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
