#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/error.h"

namespace json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array", "object": the words the mismatch texts use.
std::string_view KindName(Kind kind);

// "json: cannot unmarshal <kind> into <into>": a value of the wrong kind for where it was to go.
error::Error MismatchError(Kind found, std::string_view into);

class Cursor;

// A cursor at the start of text, once the whole text has passed the grammar check; the check's
// first syntax error otherwise (see CheckSyntax). text must outlive the cursor.
error::Result<Cursor> Parse(std::string_view text);

// A pull reader over a text that Parse accepted. Calling it against the kind Peek reports is a
// programming error.
class Cursor {
 public:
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
  friend error::Result<Cursor> Parse(std::string_view text);
  explicit Cursor(std::string_view validText);

  void ReadStringInto(std::string& out);

  std::string_view text_;
  size_t pos_ = 0;
};

// The one way an answer or a payload is decoded: the text's syntax error, or the record that
// read fills from a cursor at the start of the checked text, or the error read gives.
// read is called as read(Cursor&, T&) -> std::optional<error::Error>.
template <typename T, typename Read>
error::Result<T> DecodeBody(std::string_view text, Read read) {
  auto cursor = Parse(text);
  if (!cursor) return std::move(cursor.error());
  T out{};
  if (auto err = read(*cursor, out)) return *std::move(err);
  return out;
}

}  // namespace json
