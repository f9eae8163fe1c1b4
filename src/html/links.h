#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// Gives the link text at out[from, end) the plain form of a link to target:
// - a user: the text stays;
// - a room alias: the alias replaces the text;
// - an event: its permalink replaces the text;
// - a room id: its permalink replaces the text that is that id, or follows other text in
//   parentheses;
// - anything else: the target follows the text in parentheses, unless the two are equal.
// An empty target leaves the text alone.
void ConvertLink(std::string& out, std::size_t from, std::string_view target);

}  // namespace html
