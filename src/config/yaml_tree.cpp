#include "config/yaml_tree.h"

#include <yaml.h>

#include <optional>
#include <utility>

namespace config::yaml {
namespace {

constexpr size_t kMaxDepth = 10000;

struct ParserDeleter {
  void operator()(yaml_parser_t* p) const {
    yaml_parser_delete(p);
    delete p;
  }
};

struct EventGuard {
  yaml_event_t event{};
  ~EventGuard() { yaml_event_delete(&event); }
};

error::Error SyntaxError(const yaml_parser_t& parser) {
  std::string text = "yaml: ";
  if (parser.error != YAML_READER_ERROR && parser.error != YAML_MEMORY_ERROR) {
    text += "line " + std::to_string(parser.problem_mark.line + 1) + ": ";
  }
  text += parser.problem != nullptr ? parser.problem : "unknown problem parsing YAML content";
  error::Error err(error::Error::Kind::kConfigSyntax, std::move(text));
  if (parser.error != YAML_READER_ERROR && parser.error != YAML_MEMORY_ERROR) {
    err.line = static_cast<int>(parser.problem_mark.line) + 1;
  }
  return err;
}

// The parse gave up on a nesting deeper than limit, at line.
error::Error DepthError(int line, size_t limit) {
  error::Error err(
      error::Error::Kind::kConfigSyntax,
      "yaml: line " + std::to_string(line) + ": exceeded max depth of " + std::to_string(limit));
  err.line = line;
  return err;
}

// The anchor's name is not shown: it is what follows the "*" of a value, which may be a
// password or a token written without quotes.
error::Error UnknownAnchorError(int line) {
  error::Error err(error::Error::Kind::kConfigSyntax,
                   "yaml: line " + std::to_string(line) + ": unknown anchor referenced");
  err.line = line;
  return err;
}

std::string ToStr(const yaml_char_t* s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
}

// Builds the node tree from libyaml's events. Only the first document becomes the tree; later
// ones are parsed for their syntax and dropped.
class TreeBuilder {
 public:
  // An error ends the parse; none means the event was taken.
  std::optional<error::Error> Take(const yaml_event_t& e) {
    const int line = static_cast<int>(e.start_mark.line) + 1;
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        ++documents_;
        anchors_.clear();
        return std::nullopt;
      case YAML_SCALAR_EVENT:
        Scalar(e, line);
        return std::nullopt;
      case YAML_SEQUENCE_START_EVENT:
        return Open(
            Make(Node::Type::kSequence, e.data.sequence_start.anchor, e.data.sequence_start.tag),
            line);
      case YAML_MAPPING_START_EVENT:
        return Open(
            Make(Node::Type::kMapping, e.data.mapping_start.anchor, e.data.mapping_start.tag),
            line);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        open_.pop_back();
        return std::nullopt;
      case YAML_ALIAS_EVENT:
        return Alias(ToStr(e.data.alias.anchor), line);
      default:
        return std::nullopt;
    }
  }

  Tree Finish() { return std::move(tree_); }

 private:
  Node* Make(Node::Type type, const yaml_char_t* anchor, const yaml_char_t* tag) {
    tree_.arena.push_back(std::make_unique<Node>());
    Node* n = tree_.arena.back().get();
    n->type = type;
    n->tag = ToStr(tag);
    if (anchor != nullptr) anchors_.emplace_back(ToStr(anchor), n);
    return n;
  }

  void Attach(Ref ref) {
    if (!open_.empty()) {
      open_.back()->children.push_back(ref);
    } else if (documents_ == 1) {
      tree_.root = ref;
    }
  }

  void Scalar(const yaml_event_t& e, int line) {
    Node* n = Make(Node::Type::kScalar, e.data.scalar.anchor, e.data.scalar.tag);
    n->value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    n->plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    Attach({n, line});
  }

  std::optional<error::Error> Open(Node* n, int line) {
    Attach({n, line});
    // The reader's cost grows with the square of the nesting depth; no configuration needs more
    // than a few levels, so a text nested this deep is refused early.
    if (open_.size() == kMaxDepth) {
      return DepthError(line, kMaxDepth);
    }
    open_.push_back(n);
    return std::nullopt;
  }

  std::optional<error::Error> Alias(const std::string& name, int line) {
    for (auto it = anchors_.rbegin(); it != anchors_.rend(); ++it) {
      if (it->first == name) {
        Attach({it->second, line});
        return std::nullopt;
      }
    }
    return UnknownAnchorError(line);
  }

  Tree tree_;
  std::vector<std::pair<std::string, Node*>> anchors_;
  std::vector<Node*> open_;  // collections being filled, innermost last
  int documents_ = 0;
};

}  // namespace

error::Result<Tree> Parse(std::string_view text) {
  std::unique_ptr<yaml_parser_t, ParserDeleter> parser(new yaml_parser_t);
  if (yaml_parser_initialize(parser.get()) == 0) {
    return error::Error(error::Error::Kind::kConfigSyntax,
                        "yaml: unknown problem parsing YAML content");
  }
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  TreeBuilder builder;
  for (;;) {
    EventGuard ev;
    if (yaml_parser_parse(parser.get(), &ev.event) == 0) return SyntaxError(*parser);
    if (ev.event.type == YAML_STREAM_END_EVENT) return builder.Finish();
    if (auto err = builder.Take(ev.event)) return *std::move(err);
  }
}

}  // namespace config::yaml
