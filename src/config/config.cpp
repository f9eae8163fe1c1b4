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

// A class as the plan's class field names it, which splits on commas, slashes and ASCII white
// space (plan::ClassNames): no such byte, and a "*" only at the end, after a prefix.
bool IsClassPattern(std::string_view value) {
  if (value.empty() || value == "*") return false;
  const size_t star = value.find('*');
  if (star != std::string_view::npos && star + 1 != value.size()) return false;
  return value.find_first_of(",/ \t\n\v\f\r") == std::string_view::npos;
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
      TaggedValue(setting);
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
    // A tagged empty value in a room is no finding: each of its settings refuses it.
    Mapping(room, "rooms", isSetting, [](std::string_view, Ref) {});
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

// The two prefixes of the fatal line: the file could not be read, or its text not decoded.
error::Error ReadFailure(const error::Error& reading) {
  return reading.Prefixed("failed to load yaml file ");
}

error::Error UnmarshalFailure(const error::Error& decoding) {
  return decoding.Prefixed("failed to unmarshal config ");
}

// The whole file at path; the error text is what follows "failed to load yaml file".
error::Result<std::string> ReadFile(const std::string& path) {
  // A file past the bound (or endless, as /dev/zero) is refused as soon as the bound is passed.
  constexpr size_t kMaxBytes = 16 << 20;
  posix::FileRead file = posix::ReadFileBounded(path, kMaxBytes);
  switch (file.status) {
    case posix::FileRead::Status::kRead:
      return std::move(file.data);
    case posix::FileRead::Status::kCannotOpen:
      return error::Error("open " + path + ": " + posix::ErrnoText(file.err));
    case posix::FileRead::Status::kCannotRead:
      return error::Error("read " + path + ": " + posix::ErrnoText(file.err));
    case posix::FileRead::Status::kTooLarge:
      break;
  }
  return error::Error("read " + path + ": file larger than " + std::to_string(kMaxBytes) +
                      " bytes");
}

}  // namespace

error::Result<Config> Decode(std::string_view text) {
  auto tree = yaml::Parse(text);
  if (!tree) return UnmarshalFailure(tree.error());
  auto cfg = DecodeTree(*tree);
  if (!cfg) return UnmarshalFailure(cfg.error());
  return cfg;
}

error::Result<Config> Load(std::string_view path) {
  auto text = ReadFile(std::string(path));
  if (!text) return ReadFailure(text.error());
  return Decode(*text);
}

error::Result<Examined> Examine(std::string_view path) {
  auto text = ReadFile(std::string(path));
  if (!text) return ReadFailure(text.error());
  auto tree = yaml::Parse(*text);
  if (!tree) return Examined{std::move(*text), UnmarshalFailure(tree.error()), {}, {}};
  std::vector<Refusal> refusals;
  auto cfg = DecodeTree(*tree, &refusals);
  if (!cfg) {
    return Examined{std::move(*text), UnmarshalFailure(cfg.error()), {}, std::move(refusals)};
  }
  return Examined{std::move(*text), std::move(*cfg), Inspector().Run(tree->root), {}};
}

}  // namespace config
