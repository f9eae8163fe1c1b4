// The entries record read back from a day message on arbitrary bytes: any room member can post a
// content that carries it. Properties: a record that reads is written back by DayEntriesJson and
// EntriesJson to text that reads as the same entries, and the member's size that the split adds
// up is the size of the member in canonical JSON; a refusal of JSON text has the record's prefix.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/cursor.h"
#include "plan/entry.h"
#include "plan/record.h"

namespace {

constexpr std::string_view kPrefix = "the entries recorded in the day message are unreadable: ";

// A refusal of text that is JSON has the record's prefix; a syntax error has the reader's words.
void CheckError(std::string_view input, const error::Error& err) {
  if (err.text.empty()) std::abort();
  if (json::Parse(input).has_value() && !err.text.starts_with(kPrefix)) std::abort();
}

// s as a string of canonical JSON, the form a homeserver measures an event in: only the escapes
// JSON requires. The strings a record reads are valid UTF-8.
void AppendCanonical(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    const char* short_escape = c == '"'    ? "\\\""
                               : c == '\\' ? "\\\\"
                               : c == '\b' ? "\\b"
                               : c == '\f' ? "\\f"
                               : c == '\n' ? "\\n"
                               : c == '\r' ? "\\r"
                               : c == '\t' ? "\\t"
                                           : nullptr;
    if (short_escape != nullptr) {
      out += short_escape;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendCanonical(std::string& out, const plan::Entries& list) {
  out += '[';
  for (const plan::Entry& entry : list) {
    if (&entry != list.data()) out += ',';
    out += '[';
    for (const plan::Field& field : plan::kFields) {
      if (&field != plan::kFields.data()) out += ',';
      AppendCanonical(out, entry.*field.member);
    }
    out += ']';
  }
  out += ']';
}

// The member's size that the split adds up is the size of the member in canonical JSON, its keys
// sorted.
void CheckMemberSize(const plan::DayEntries& days) {
  std::string member = ",";
  AppendCanonical(member, plan::kEntriesKey);
  member += R"(:{"next_day":)";
  AppendCanonical(member, days.nextDay);
  member += R"(,"today":)";
  AppendCanonical(member, days.today);
  member += '}';
  if (plan::DayEntriesMemberSize(days.today, days.nextDay) != member.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto list = plan::ReadEntriesJson(input);
  if (list.has_value()) {
    auto again = plan::ReadEntriesJson(plan::EntriesJson(*list));
    if (!again.has_value() || *again != *list) std::abort();
  } else {
    CheckError(input, list.error());
  }

  auto days = plan::ReadDayEntriesJson(input);
  if (!days.has_value()) {
    CheckError(input, days.error());
    return 0;
  }
  const std::string written = plan::DayEntriesJson(days->today, days->nextDay);
  auto again = plan::ReadDayEntriesJson(written);
  if (!again.has_value() || !(*again == *days)) std::abort();
  if (plan::DayEntriesJson(again->today, again->nextDay) != written) std::abort();
  CheckMemberSize(*days);
  return 0;
}
