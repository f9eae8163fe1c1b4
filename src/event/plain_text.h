#pragma once

#include <string>
#include <string_view>

namespace event {

// The plain text a reader without HTML sees, from an HTML5 parse of the whole document.
std::string HtmlToPlain(std::string_view html);

}  // namespace event
