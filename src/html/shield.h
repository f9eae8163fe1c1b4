#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace html {

// The parser replaces control characters (other than tab, LF, FF, CR and NUL) and noncharacters
// in text by U+FFFD, where the HTML standard keeps them. They are shielded from it: each becomes
// a stand-in from the private use area of plane 16 for the parse, and is put back in the plain
// text. Text that holds those stand-ins itself is parsed as it is.

// Whether text holds anything to shield, and no stand-ins of its own.
bool NeedsShield(std::string_view text);
// text with every shielded character as its stand-in.
std::string ShieldControls(std::string_view text);
// Puts every shielded character back in place of its stand-in.
void UnshieldControls(std::string& text);
// The stand-in of a shielded character.
std::uint32_t StandIn(std::uint32_t cp);
// Whether cp is a character the shield protects.
bool IsShielded(std::uint32_t cp);
// Whether cp is one of the stand-ins.
bool IsStandIn(std::uint32_t cp);
// Whether text holds a stand-in of its own, so that it is parsed without the shield.
bool HoldsStandIn(std::string_view text);

}  // namespace html
