#pragma once

#include <array>
#include <string>
#include <string_view>

namespace event {

// The markup our messages are made of, in one place: plan's composer writes it, the converter
// below reads it back.
inline constexpr std::string_view kBoldStart = "<b>";
inline constexpr std::string_view kBoldEnd = "</b>";
inline constexpr std::string_view kBreak = "<br>";

// The five characters a value's text may not hold as they are, and the references that stand
// for them.
struct Reference {
  std::string_view text;
  char character;
};
inline constexpr std::array<Reference, 5> kReferences = {{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&#34;", '"'},
    {"&#39;", '\''},
}};

// The markup our messages are made of: text, <b> and </b> (never nested), <br>, and the
// references &amp; &lt; &gt; &#34; &#39;. For such HTML in valid UTF-8, appends the plain text
// the HTML5 parse gives (html/plain_text.h), before the trimming of its ends, and returns true.
// Returns false for anything else (out then holds a part of the text), and the caller takes the
// HTML5 parse.
bool AppendOwnMarkupPlain(std::string_view html, std::string& out);

}  // namespace event
