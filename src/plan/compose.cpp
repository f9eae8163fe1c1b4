#include "plan/compose.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "event/own_markup.h"
#include "plan/table.h"

namespace plan {
namespace {

// A line of an entry is "<br>", its label, ": <b>", the value and "</b>"; "<br>" ends the
// entry.
constexpr std::string_view kLabelEnd = ": <b>";
static_assert(kLabelEnd.ends_with(event::kBoldStart));

// The fixed bytes of one entry block: its shown lines without the values, and the entry end.
std::size_t EntryFixedBytes(FieldSet hidden) {
  std::size_t n = event::kBreak.size();
  for (const Field& field : kFields) {
    if (hidden.Has(field)) continue;
    n += event::kBreak.size() + field.label.size() + kLabelEnd.size() + event::kBoldStart.size() +
         event::kBoldEnd.size();
  }
  return n;
}

// For each byte of a value: 0 when it stands for itself, else 1 + the index of its reference.
constexpr std::array<unsigned char, 256> MakeReferenceIndex() {
  std::array<unsigned char, 256> table{};
  for (std::size_t k = 0; k < event::kReferences.size(); ++k) {
    table[static_cast<unsigned char>(event::kReferences[k].character)] =
        static_cast<unsigned char>(k + 1);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kReferenceIndex = MakeReferenceIndex();

// The start of each field's line, up to its value: "<br>Stunde: <b>", in one append.
const std::array<std::string, kFields.size()> kLineStarts = [] {
  std::array<std::string, kFields.size()> starts;
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    starts[f].append(event::kBreak).append(kFields[f].label).append(kLabelEnd);
  }
  return starts;
}();

void AppendLine(std::string& out, std::size_t field, std::string_view value) {
  out.append(kLineStarts[field]);
  AppendEscaped(out, value);
  out.append(event::kBoldEnd);
}

// The size of a section before escaping; escaping only grows it, so this is a lower bound.
std::size_t SectionSize(std::string_view heading, std::span<const Entry> list, FieldSet hidden) {
  if (list.empty()) return 0;
  std::size_t size = heading.size() + list.size() * EntryFixedBytes(hidden);
  for (const Entry& entry : list) {
    for (const Field& field : kFields) size += (entry.*field.member).size();
  }
  return size;
}

void AppendSection(std::string& out, std::string_view heading, std::span<const Entry> list,
                   FieldSet hidden) {
  if (list.empty()) return;
  out.append(heading);
  for (const Entry& r : list) AppendEntryBlock(out, r, hidden);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view value) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char index = kReferenceIndex[static_cast<unsigned char>(value[i])];
    if (index == 0) continue;
    out.append(value.data() + plainFrom, i - plainFrom);
    out.append(event::kReferences[index - 1].text);
    plainFrom = i + 1;
  }
  out.append(value.data() + plainFrom, value.size() - plainFrom);
}

void AppendEntryBlock(std::string& out, const Entry& entry, FieldSet hidden) {
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    if (!hidden.Has(kFields[f])) AppendLine(out, f, entry.*kFields[f].member);
  }
  out.append(event::kBreak);
}

std::string Compose(std::span<const Entry> today, std::span<const Entry> nextDay, FieldSet hidden) {
  std::string msg;
  msg.reserve(SectionSize(kTodayHeading, today, hidden) +
              SectionSize(kNextDayHeading, nextDay, hidden));
  AppendSection(msg, kTodayHeading, today, hidden);
  AppendSection(msg, kNextDayHeading, nextDay, hidden);
  return msg;
}

event::MessageContent ComposeContent(std::span<const Entry> today, std::span<const Entry> nextDay,
                                     const ComposeOptions& options) {
  if (options.layout == Layout::kTable) return ComposeTable(today, nextDay, options.hidden);
  return event::Render(Compose(today, nextDay, options.hidden));
}

}  // namespace plan
