#pragma once

#include <string>
#include <string_view>

namespace json {

// Appends s as a JSON string (quotes included) with the program's HTML-safe escaping:
// \" \\ \n \r \t; other bytes below 0x20 and < > & as \u00XX; U+2028/U+2029 as \u2028/\u2029;
// each byte outside valid UTF-8 as \ufffd; everything else as its own bytes.
void AppendString(std::string& out, std::string_view s);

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
