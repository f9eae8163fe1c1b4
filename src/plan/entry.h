#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plan {

// One substitution entry: seven texts, any of them empty, shown as they are.
struct Entry {
  std::string hour;
  std::string schoolClass;
  std::string representative;
  std::string teacher;
  std::string subject;
  std::string room;
  std::string note;

  friend bool operator==(const Entry&, const Entry&) = default;
};

using Entries = std::vector<Entry>;

// One field of an entry: its payload key, its label in the message, where it is held.
struct Field {
  std::string_view key;
  std::string_view label;
  std::string Entry::*member;
};

// The fields in the order of the log form and of the message lines. Every step that walks an
// entry's fields (decoding, composing, sizing, the log form) walks this table.
inline constexpr std::array<Field, 7> kFields = {{
    {"hour", "Stunde", &Entry::hour},
    {"class", "Klasse", &Entry::schoolClass},
    {"representative", "Vertreter", &Entry::representative},
    {"teacher", "Lehrer", &Entry::teacher},
    {"subject", "Fach", &Entry::subject},
    {"room", "Raum", &Entry::room},
    {"note", "Hinweis", &Entry::note},
}};

// A set of an entry's fields, by their place in kFields: the fields a room leaves out.
class FieldSet {
 public:
  FieldSet() = default;
  // The fields named by their payload keys ("teacher", "room"), compared exactly; nullopt when a
  // name is no field's key.
  static std::optional<FieldSet> FromKeys(std::span<const std::string> keys);

  // field is one of kFields.
  [[nodiscard]] bool Has(const Field& field) const { return (bits_ & Bit(field)) != 0; }
  void Add(const Field& field) { bits_ |= Bit(field); }
  [[nodiscard]] bool Empty() const { return bits_ == 0; }

  friend bool operator==(const FieldSet&, const FieldSet&) = default;

 private:
  static std::uint8_t Bit(const Field& field) {
    return static_cast<std::uint8_t>(1u << (&field - kFields.data()));
  }
  std::uint8_t bits_ = 0;
};

// The log form of a list: "[{3 7b    B12 }]". A value's printable text stays as it is; line
// breaks, other controls, invisible characters and invalid UTF-8 are written as escapes ("\n",
// "\x1b", "\xff"), so that a value can neither end the log line nor write one of its own.
std::string LogForm(const Entries& list);

}  // namespace plan
