#pragma once

#include <optional>
#include <string_view>

#include "error/error.h"

namespace json {

// Checks the whole text against the JSON grammar and gives the first syntax error, with its
// exact text ("unexpected end of JSON input", "invalid character 'x' looking for ...",
// "invalid character '[' exceeded max depth"). Nesting is tracked without recursion.
std::optional<error::Error> CheckSyntax(std::string_view text);

}  // namespace json
