#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"

namespace json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array", "object": the words the mismatch texts use.
std::string_view KindName(Kind kind);

// "json: cannot unmarshal <kind> into <into>": a value of the wrong kind for where it was to go.
error::Error MismatchError(Kind found, std::string_view into);

// Checks the whole text against the JSON grammar and gives the first syntax error, with its
// exact text ("unexpected end of JSON input", "invalid character 'x' looking for ...",
// "invalid character '[' exceeded max depth"). Nesting is tracked without recursion.
std::optional<error::Error> CheckSyntax(std::string_view text);

// A pull reader over a text that CheckSyntax accepted. Calling it on other text, or against
// the kind Peek reports, is a programming error.
class Cursor {
 public:
  explicit Cursor(std::string_view validText);

  // Kind of the value at the cursor.
  Kind Peek();
  // Skips the value at the cursor, whatever it is (nested values without recursion).
  void Skip();
  // Skips the value at the cursor and gives its text as it stands in the input.
  std::string_view ReadRaw();
  // Reads a string value: escapes decoded, surrogate pairs joined, unpaired surrogates and
  // bytes outside valid UTF-8 as U+FFFD.
  std::string ReadString();
  // Reads true or false.
  bool ReadBool();
  // Reads a number and gives its text as it stands in the input ("-1.5e3").
  std::string_view ReadNumber();

  // Arrays: Enter, then NextElement before each element until it returns false.
  void EnterArray();
  bool NextElement();
  // Objects: Enter, then NextMember until it returns false; it reads the decoded key and
  // leaves the cursor at the member's value.
  void EnterObject();
  bool NextMember(std::string& key);

 private:
  void ReadStringInto(std::string& out);

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace json
