#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.h"
#include "json/cursor.h"

namespace matrix {

// The pieces the answer decoders are made of. Each reads the value at the cursor; a value of
// the wrong kind gives the mismatch error naming `into` ("LoginAnswer.device_id").

// Reads one member of an object; it must skip a member it does not know.
using MemberReader =
    std::function<std::optional<error::Error>(json::Cursor&, const std::string& key)>;

// Walks the object at the cursor, handing each member to read. null counts as an empty object.
std::optional<error::Error> ReadObject(json::Cursor& cursor, std::string_view into,
                                       const MemberReader& read);

// Reads a string into out; null leaves out as it is.
std::optional<error::Error> ReadStringField(json::Cursor& cursor, std::string& out,
                                            std::string_view into);

// Reads a list of strings into out; null leaves it as it is. Elements that are no strings give
// the mismatch naming into.
std::optional<error::Error> ReadStrings(json::Cursor& cursor, std::vector<std::string>& out,
                                        std::string_view into);

// A reader of a member's value that no plain field holds (a nested object, a list of objects,
// a level); into names the member in a mismatch.
template <typename Record>
using ValueReader = std::optional<error::Error> (*)(json::Cursor&, Record&, std::string_view into);

// One member of an answer's object: its key, its name in a mismatch ("LoginAnswer.device_id"),
// and where its value goes: a string, a list of strings, or a reader of its own.
template <typename Record>
struct AnswerField {
  std::string_view key;
  std::string_view into;
  std::variant<std::string Record::*, std::vector<std::string> Record::*, ValueReader<Record>>
      member;
};

// Walks the object at the cursor, reading each member the table names into out and skipping
// the others; null counts as an empty object. into names the object in a mismatch.
template <typename Record, size_t N>
std::optional<error::Error> ReadFields(json::Cursor& cursor, std::string_view into,
                                       const AnswerField<Record> (&table)[N], Record& out) {
  return ReadObject(
      cursor, into, [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
        for (const AnswerField<Record>& field : table) {
          if (field.key != key) continue;
          if (auto* text = std::get_if<std::string Record::*>(&field.member)) {
            return ReadStringField(c, out.**text, field.into);
          }
          if (auto* list = std::get_if<std::vector<std::string> Record::*>(&field.member)) {
            return ReadStrings(c, out.**list, field.into);
          }
          return std::get<ValueReader<Record>>(field.member)(c, out, field.into);
        }
        c.Skip();
        return std::nullopt;
      });
}

// An answer whose members are not read: any object, or null; the mismatch names into.
error::Result<void> DecodeAnyObject(std::string_view body, std::string_view into);

}  // namespace matrix
