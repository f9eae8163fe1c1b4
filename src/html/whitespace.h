#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// html with every tab as four spaces.
std::string ExpandTabs(std::string_view html);

// s without White_Space (the Unicode property) at either end.
std::string_view TrimmedWhiteSpace(std::string_view s);

// Removes White_Space (the Unicode property) from both ends of out[from, end). With
// `shielded`, out is shielded text (shield.h): the stand-ins of U+000B and U+0085 count too.
void TrimWhiteSpace(std::string& out, std::size_t from, bool shielded = false);

}  // namespace html
