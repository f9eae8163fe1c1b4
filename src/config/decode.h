#pragma once

// The decoding of the node tree into the settings, for the config library's own files.

#include <string>
#include <vector>

#include "config/config.h"
#include "config/yaml_tree.h"
#include "error/error.h"

namespace config {

// The settings of a parsed document; the error text is "yaml: unmarshal errors:" and one line a
// refused value, with each refusal in refusals when it is given.
error::Result<Config> DecodeTree(const yaml::Tree& tree, std::vector<Refusal>* refusals = nullptr);

// The short tag of a scalar as YAML 1.1 resolves it ("!!str", "!!int", ...), or of a collection.
std::string ShortTag(const yaml::Node& n);

}  // namespace config
