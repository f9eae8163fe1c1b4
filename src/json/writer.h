#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// Appends s as a JSON string (quotes included) with the program's HTML-safe escaping:
// \" \\ \n \r \t; other bytes below 0x20 and < > & as \u00XX; U+2028/U+2029 as \u2028/\u2029;
// each byte outside valid UTF-8 as \ufffd; everything else as its own bytes.
void AppendString(std::string& out, std::string_view s);

// The bytes between the quotes of s as a string of canonical JSON, the form a homeserver measures
// an event in: only the escapes JSON requires (\" \\ \b \f \n \r \t, other bytes below 0x20 as
// \u00XX), everything else as its UTF-8 bytes. A byte outside valid UTF-8 counts as the U+FFFD
// that AppendString sends for it. The sizes of two texts add up to the size of the two joined
// wherever the join does not fall inside a UTF-8 sequence.
std::size_t CanonicalEscapedSize(std::string_view s);

// Builds one compact JSON object, members in the order they are added.
class ObjectWriter {
 public:
  ObjectWriter& String(std::string_view key, std::string_view value);
  // Left out when value is empty.
  ObjectWriter& OptionalString(std::string_view key, std::string_view value);
  // A member whose value is already JSON text (a nested object).
  ObjectWriter& Raw(std::string_view key, std::string_view jsonValue);
  std::string Finish();

 private:
  std::string out_ = "{";
};

}  // namespace json
