#pragma once

#include <string>
#include <string_view>

namespace html {

// The plain text a reader without HTML sees in a document: block elements on lines of their own,
// lists numbered or bulleted, links with their targets, headings, quotes and code blocks marked,
// the ends trimmed of White_Space. Controls and noncharacters in the text are kept (shield.h).
std::string ToPlainText(std::string_view html);

}  // namespace html
