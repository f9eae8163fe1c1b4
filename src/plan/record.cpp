/*
 * Writes and reads the entry lists kept in a day message, and computes their size without building
 * the JSON. Entries are bare arrays, so a value is known by its place alone, and writer, reader
 * and size functions all follow kFields. Reading takes one pass of a cursor and stops at the first
 * shape that does not fit, while unknown members of the day object are passed over. Sizes are
 * those of canonical JSON, which can differ from the length of the text written here.
 */
#include "plan/record.h"

#include "json/cursor.h"
#include "json/writer.h"

namespace plan {
namespace {

constexpr std::string_view kTodayKey = "today";
constexpr std::string_view kNextDayKey = "next_day";

error::Error RecordError(std::string_view what) {
  return error::Error("the entries recorded in the day message are unreadable: " +
                      std::string(what));
}

void AppendEntries(std::string& out, std::span<const Entry> list) {
  out += '[';
  for (const Entry& entry : list) {
    if (&entry != list.data()) out += ',';
    out += '[';
    for (const Field& field : kFields) {
      if (&field != kFields.data()) out += ',';
      json::AppendString(out, entry.*field.member);
    }
    out += ']';
  }
  out += ']';
}

std::optional<error::Error> ReadEntries(json::Cursor& cursor, Entries& list) {
  if (cursor.Peek() != json::Kind::kArray) return RecordError("a list is no array");
  cursor.EnterArray();
  while (cursor.NextElement()) {
    if (cursor.Peek() != json::Kind::kArray) return RecordError("an entry is no array");
    cursor.EnterArray();
    // Appended before its values are read, so after an error list can end with a half-filled
    // entry.
    Entry& entry = list.emplace_back();
    size_t n = 0;
    while (cursor.NextElement()) {
      // Checked before the write below, since an eighth value would index past kFields.
      if (n == kFields.size()) return RecordError("an entry has more than seven values");
      if (cursor.Peek() != json::Kind::kString) return RecordError("a value is no string");
      entry.*kFields[n++].member = cursor.ReadString();
    }
    if (n != kFields.size()) return RecordError("an entry has fewer than seven values");
  }
  return std::nullopt;
}

size_t ListSize(std::span<const Entry> list) {
  // EntryRecordSize counts a comma with each entry, one too many for a list that is not empty. Two
  // entries of empty values take 2 + 23 + 23 - 1 = 47 bytes.
  size_t n = 2;
  for (const Entry& entry : list) n += EntryRecordSize(entry);
  return list.empty() ? n : n - 1;  // no comma before the first
}

}  // namespace

std::string EntriesJson(std::span<const Entry> list) {
  std::string out;
  AppendEntries(out, list);
  return out;
}

error::Result<Entries> ReadEntriesJson(std::string_view json) {
  return json::DecodeBody<Entries>(json, ReadEntries);
}

std::string DayEntriesJson(std::span<const Entry> today, std::span<const Entry> nextDay) {
  return json::ObjectWriter()
      .Raw(kTodayKey, EntriesJson(today))
      .Raw(kNextDayKey, EntriesJson(nextDay))
      .Finish();
}

error::Result<DayEntries> ReadDayEntriesJson(std::string_view json) {
  return json::DecodeBody<DayEntries>(
      json, [](json::Cursor& cursor, DayEntries& days) -> std::optional<error::Error> {
        if (cursor.Peek() != json::Kind::kObject) return RecordError("the record is no object");
        cursor.EnterObject();
        std::string key;
        while (cursor.NextMember(key)) {
          Entries* list = key == kTodayKey     ? &days.today
                          : key == kNextDayKey ? &days.nextDay
                                               : nullptr;
          if (list == nullptr) {
            // The value has to be consumed before NextMember can go on to the next key.
            cursor.Skip();
            continue;
          }
          // A repeated day replaces the earlier list instead of adding to it.
          list->clear();
          if (auto err = ReadEntries(cursor, *list)) return err;
        }
        return std::nullopt;
      });
}

size_t EntryRecordSize(const Entry& entry) {
  // The brackets, the seven values' quotes and the six commas between them, and the comma before
  // the entry.
  size_t n = 2 + 2 * kFields.size() + (kFields.size() - 1) + 1;
  for (const Field& field : kFields) n += json::CanonicalEscapedSize(entry.*field.member);
  return n;
}

// next_day stands first because canonical JSON sorts its keys. DayEntriesJson writes today first,
// which gives the same total. Two empty lists come to 51 bytes.
size_t DayEntriesMemberSize(std::span<const Entry> today, std::span<const Entry> nextDay) {
  // ,"org.ravelmoor.entries":{"next_day":[...],"today":[...]}
  return 1 + (kEntriesKey.size() + 2) + 1 + 2 + (kNextDayKey.size() + 3) + ListSize(nextDay) + 1 +
         (kTodayKey.size() + 3) + ListSize(today);
}

}  // namespace plan
