#pragma once

// The YAML node tree the decoder and the inspection walk, built from libyaml's events. For the
// config library's own files.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace config::yaml {

struct Node;

// A child reference: the node, and the line on which it is written (an alias points to a node
// that was written elsewhere).
struct Ref {
  Node* node = nullptr;
  int line = 0;
};

struct Node {
  enum class Type { kScalar, kSequence, kMapping };
  Type type = Type::kScalar;
  std::string value;          // scalar text
  std::string tag;            // explicit tag, empty when none was written
  bool plain = true;          // a plain scalar (not quoted, not a block scalar)
  std::vector<Ref> children;  // sequence items, or mapping keys and values alternating
};

struct Tree {
  std::vector<std::unique_ptr<Node>> arena;
  Ref root;  // node is null when the stream holds no document
};

// Parses the whole stream into a tree. Only the first document is kept, but every document is
// parsed, so a syntax problem anywhere fails the decoding. The errors are the "yaml: ..." texts
// of the fatal line, of kind kConfigSyntax.
error::Result<Tree> Parse(std::string_view text);

}  // namespace config::yaml
