/*
 * Turns payload keys into a FieldSet and writes entry lists as one-line log text, both by walking
 * kFields.
 */
#include "plan/entry.h"

#include "text/quote.h"

namespace plan {
namespace {

void AppendRecord(std::string& out, const Entry& r) {
  out += '{';
  for (const Field& field : kFields) {
    if (&field != &kFields.front()) out += ' ';
    text::AppendEscapedUnprintable(out, r.*field.member);
  }
  out += '}';
}

}  // namespace

std::optional<FieldSet> FieldSet::FromKeys(std::span<const std::string> keys) {
  FieldSet set;
  for (const std::string& key : keys) {
    const Field* found = nullptr;
    for (const Field& field : kFields) {
      if (field.key == key) found = &field;
    }
    // One unknown key discards the whole set; a repeated key just sets its bit again.
    if (found == nullptr) return std::nullopt;
    set.Add(*found);
  }
  return set;
}

std::string LogForm(const Entries& list) {
  // Two for the list's brackets, then nine per entry: two braces, six spaces between values, one
  // separator. Escapes may need more, and the string then grows.
  size_t size = 2 + list.size() * 9;
  for (const Entry& r : list) {
    for (const Field& field : kFields) size += (r.*field.member).size();
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (const Entry& r : list) {
    if (&r != &list.front()) out += ' ';
    AppendRecord(out, r);
  }
  out += ']';
  return out;
}

}  // namespace plan
