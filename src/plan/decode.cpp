#include "plan/decode.h"

#include <array>
#include <optional>
#include <string>

#include "json/cursor.h"
#include "text/base64.h"

namespace plan {
namespace {

// Whether key equals name (lower-case ASCII letters) under Unicode simple case folding. Besides
// the ASCII capitals only two characters fold onto such a letter: U+017F LATIN SMALL LETTER
// LONG S onto s, and U+212A KELVIN SIGN onto k.
bool FoldEquals(std::string_view key, std::string_view name) {
  size_t i = 0;
  for (const char want : name) {
    if (i == key.size()) return false;
    const char c = key[i];
    if (c == want || c == want - 'a' + 'A') {
      ++i;
    } else if (want == 's' && key.substr(i, 2) == "\xC5\xBF") {
      i += 2;
    } else if (want == 'k' && key.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
    } else {
      return false;
    }
  }
  return i == key.size();
}

const Field* FieldFor(std::string_view key) {
  for (const Field& field : kFields) {
    if (!key.empty() && key[0] == field.key[0] && key == field.key) return &field;
  }
  for (const Field& field : kFields) {
    if (FoldEquals(key, field.key)) return &field;
  }
  return nullptr;
}

// Fills records from checked JSON text. A value of the wrong kind is skipped and the reading
// goes on; the first such mismatch is kept.
class Unmarshaler {
 public:
  explicit Unmarshaler(json::Cursor& cursor) : cursor_(cursor) {}

  std::optional<error::Error> Run(Entries& list) {
    const json::Kind top = cursor_.Peek();
    if (top == json::Kind::kNull) return std::nullopt;
    if (top != json::Kind::kArray) return json::MismatchError(top, kListRecordName);
    cursor_.EnterArray();
    while (cursor_.NextElement()) ReadElement(list.emplace_back());
    return std::move(mismatch_);
  }

 private:
  void Note(json::Kind found, std::string_view into) {
    if (!mismatch_) mismatch_ = json::MismatchError(found, into);
  }

  void ReadElement(Entry& record) {
    const json::Kind kind = cursor_.Peek();
    if (kind != json::Kind::kObject) {
      if (kind != json::Kind::kNull) Note(kind, kRecordName);
      cursor_.Skip();
      return;
    }
    cursor_.EnterObject();
    while (cursor_.NextMember(key_)) {
      // A key that names no field is skipped with its value, whatever that is.
      const Field* field = FieldFor(key_);
      const json::Kind kind = cursor_.Peek();
      if (field != nullptr && kind == json::Kind::kString) {
        record.*field->member = cursor_.ReadString();
        continue;
      }
      if (field != nullptr && kind != json::Kind::kNull) {
        Note(kind, std::string(kRecordName) + "." + std::string(field->key) + " of type string");
      }
      cursor_.Skip();
    }
  }

  json::Cursor& cursor_;
  std::string key_;
  std::optional<error::Error> mismatch_;
};

}  // namespace

error::Result<Entries> Decode(std::string_view payload) {
  auto decoded = text::Base64Decode(payload);
  if (!decoded) return decoded.error();
  return json::DecodeBody<Entries>(
      *decoded, [](json::Cursor& cursor, Entries& list) { return Unmarshaler(cursor).Run(list); });
}

}  // namespace plan
