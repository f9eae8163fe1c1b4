#include "plan/compose.h"

#include <cstddef>
#include <string_view>

namespace plan {
namespace {

constexpr std::string_view kLineEnd = "</b>";
constexpr std::string_view kEntryEnd = "<br>";

constexpr std::string_view kLineStart = "<br>";
constexpr std::string_view kLabelEnd = ": <b>";

// The fixed bytes of one entry block: seven lines of "<br>", label, ": <b>" and "</b>", then
// the entry end.
constexpr std::size_t EntryFixedBytes() {
  std::size_t n = kEntryEnd.size();
  for (const Field& field : kFields) {
    n += kLineStart.size() + field.label.size() + kLabelEnd.size() + kLineEnd.size();
  }
  return n;
}
constexpr std::size_t kEntryFixedBytes = EntryFixedBytes();

// Appends value with & < > " ' replaced by their character references, in one pass, so a
// reference the value already holds reaches the reader as text.
void AppendEscaped(std::string& out, std::string_view value) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::string_view ref;
    switch (value[i]) {
      case '&':
        ref = "&amp;";
        break;
      case '<':
        ref = "&lt;";
        break;
      case '>':
        ref = "&gt;";
        break;
      case '"':
        ref = "&#34;";
        break;
      case '\'':
        ref = "&#39;";
        break;
      default:
        continue;
    }
    out.append(value.data() + plainFrom, i - plainFrom);
    out.append(ref);
    plainFrom = i + 1;
  }
  out.append(value.data() + plainFrom, value.size() - plainFrom);
}

void AppendLine(std::string& out, std::string_view label, std::string_view value) {
  out.append(kLineStart);
  out.append(label);
  out.append(kLabelEnd);
  AppendEscaped(out, value);
  out.append(kLineEnd);
}

// The size of a section before escaping; escaping only grows it, so this is a lower bound.
std::size_t SectionSize(std::string_view heading, std::span<const Entry> list) {
  if (list.empty()) return 0;
  std::size_t size = heading.size() + list.size() * kEntryFixedBytes;
  for (const Entry& entry : list) {
    for (const Field& field : kFields) size += (entry.*field.member).size();
  }
  return size;
}

void AppendSection(std::string& out, std::string_view heading, std::span<const Entry> list) {
  if (list.empty()) return;
  out.append(heading);
  for (const Entry& r : list) AppendEntryBlock(out, r);
}

}  // namespace

void AppendEntryBlock(std::string& out, const Entry& entry) {
  for (const Field& field : kFields) AppendLine(out, field.label, entry.*field.member);
  out.append(kEntryEnd);
}

std::string Compose(std::span<const Entry> today, std::span<const Entry> nextDay) {
  std::string msg;
  msg.reserve(SectionSize(kTodayHeading, today) + SectionSize(kNextDayHeading, nextDay));
  AppendSection(msg, kTodayHeading, today);
  AppendSection(msg, kNextDayHeading, nextDay);
  return msg;
}

}  // namespace plan
