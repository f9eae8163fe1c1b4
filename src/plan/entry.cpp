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

std::string LogForm(const Entries& list) {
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
