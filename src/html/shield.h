#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace html {

// The parser replaces control characters (other than tab, LF, FF, CR and NUL) and noncharacters
// in text by U+FFFD, where the HTML standard keeps them. They are shielded from it: each becomes
// a stand-in from the private use area of plane 16 for the parse, and is put back in the plain
// text. A text's own characters of the stand-ins' range, and of the escape below, are written
// as the escape followed by their mirror in another private range, and come back as they were:
// what one part of a document holds never changes how another part reads.

// Whether text holds anything to shield or to escape.
bool NeedsShield(std::string_view text);
// text with every shielded character as its stand-in and every character of the stand-ins'
// own range as the escape and its mirror.
std::string ShieldControls(std::string_view text);
// Puts back every shielded character in place of its stand-in, and every escaped character in
// place of its escape and mirror.
void UnshieldControls(std::string& text);
// The stand-in of a shielded character.
std::uint32_t StandIn(std::uint32_t cp);
// Whether cp is a character the shield protects.
bool IsShielded(std::uint32_t cp);

}  // namespace html
