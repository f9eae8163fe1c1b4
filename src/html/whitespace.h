#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// html with every tab as four spaces.
std::string ExpandTabs(std::string_view html);

// Removes White_Space (the Unicode property) from both ends of out[from, end).
void TrimWhiteSpace(std::string& out, std::size_t from);

}  // namespace html
