#pragma once

#include <string>
#include <string_view>

namespace event {

// The markup our messages are made of: text, <b> and </b> (never nested), <br>, and the
// references &amp; &lt; &gt; &#34; &#39;. For such HTML, valid UTF-8 without a stand-in of the
// shield (shield.h), appends the plain text the HTML5 parse gives, before the trimming of its
// ends, and returns true. Returns false for anything else (out then holds a part of the text), and
// the caller takes the HTML5 parse.
// `shields` (when given) tells whether the text holds a character the shield protects.
bool AppendOwnMarkupPlain(std::string_view html, std::string& out, bool* shields = nullptr);

}  // namespace event
