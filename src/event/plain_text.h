#pragma once

#include <string>
#include <string_view>

namespace event {

// The plain text a reader without HTML sees. Our own markup (own_markup.h) is converted in one
// pass; anything else takes the HTML5 parse, which gives the same text for our markup too.
std::string HtmlToPlain(std::string_view html);

// The plain text from an HTML5 parse of the whole document: the reference that the one-pass
// conversion is held to.
std::string HtmlToPlainByParse(std::string_view html);

// The plain text that `piece`, a run of a message in our own markup that closes every <b> it
// opens, adds to the message, from an HTML5 parse: the piece's own ends untrimmed. What a piece
// adds does not depend on the rest of the message.
std::string PieceToPlainByParse(std::string_view piece);

}  // namespace event
