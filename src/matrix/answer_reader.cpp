/*
 * Reads JSON values by looking at the kind first and then consuming, so a mismatch is reported
 * before the value is touched. The first error ends the walk and is passed up unchanged, leaving
 * whatever was read so far in the output.
 */
#include "matrix/answer_reader.h"

namespace matrix {

std::optional<error::Error> ReadObject(json::Cursor& cursor, std::string_view into,
                                       const MemberReader& read) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  // The name is used as given, so a caller that wants " of type object" in the text adds it to
  // into; the string readers below add their own type.
  if (kind != json::Kind::kObject) return json::MismatchError(kind, into);
  cursor.EnterObject();
  std::string key;
  while (cursor.NextMember(key)) {
    if (auto err = read(cursor, key)) return err;
  }
  return std::nullopt;
}

std::optional<error::Error> ReadStringField(json::Cursor& cursor, std::string& out,
                                            std::string_view into) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
  } else if (kind == json::Kind::kString) {
    out = cursor.ReadString();
  } else {
    return json::MismatchError(kind, std::string(into) + " of type string");
  }
  return std::nullopt;
}

std::optional<error::Error> ReadStrings(json::Cursor& cursor, std::vector<std::string>& out,
                                        std::string_view into) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray) {
    return json::MismatchError(kind, std::string(into) + " of type []string");
  }
  cursor.EnterArray();
  while (cursor.NextElement()) {
    // The element is added before it is read, so a null one stays as an empty string: ["a",null]
    // gives "a" and "". A repeated member appends to the earlier list.
    out.emplace_back();
    if (auto err = ReadStringField(cursor, out.back(), into)) return err;
  }
  return std::nullopt;
}

error::Result<void> DecodeAnyObject(std::string_view body, std::string_view into) {
  // DecodeBody needs a record to fill, and here there is nothing to keep.
  struct Nothing {};
  auto read = json::DecodeBody<Nothing>(body, [into](json::Cursor& cursor, Nothing&) {
    return ReadObject(cursor, into, [](json::Cursor& c, const std::string&) {
      c.Skip();
      return std::optional<error::Error>();
    });
  });
  if (!read) return std::move(read.error());
  return {};
}

}  // namespace matrix
