// What a later run tells apart, on arbitrary lists: the changes between two versions of a day's
// list, the alert that tells them, and the classes a class field names. The hidden fields and the
// alert's budget come from the first input bytes, then the list before and the list after.
// Properties: a list has no change against itself, nor against itself in another order; each
// change is of an entry of the list it names, a changed entry names only shown fields that
// differ, and entries paired are as many on both sides; the alert keeps its budget and is none
// without a change. Class names are in their compared form, read again give themselves, and as
// patterns match the field they came from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "event/render.h"
#include "fuzz_input.h"
#include "plan/alert.h"
#include "plan/classes.h"
#include "plan/diff.h"
#include "plan/entry.h"

namespace {

constexpr size_t kMaxEntries = 40;

bool Holds(const plan::Entries& list, const plan::Entry& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

void CheckChanges(const plan::Entries& before, const plan::Entries& after, plan::FieldSet hidden,
                  const plan::Changes& changes) {
  size_t added = 0, gone = 0;
  bool goneSeen = false;
  for (const plan::Change& change : changes) {
    switch (change.kind) {
      case plan::Change::Kind::kNew:
        ++added;
        if (goneSeen || !change.fields.empty() || !Holds(after, change.entry)) std::abort();
        break;
      case plan::Change::Kind::kChanged:
        if (goneSeen || change.fields.empty() || !Holds(after, change.entry)) std::abort();
        for (const plan::FieldChange& field : change.fields) {
          if (field.field == nullptr || hidden.Has(*field.field) ||
              field.field->member == &plan::Entry::schoolClass || field.before == field.after) {
            std::abort();
          }
        }
        break;
      case plan::Change::Kind::kGone:
        ++gone;
        goneSeen = true;
        if (!change.fields.empty() || !Holds(before, change.entry)) std::abort();
        break;
    }
  }
  if (added > after.size() || gone > before.size()) std::abort();
  if (after.size() - added != before.size() - gone) std::abort();
}

void CheckAlert(const plan::Changes& today, const plan::Changes& nextDay, plan::FieldSet hidden,
                size_t budget) {
  const auto alert = plan::ComposeAlert(today, nextDay, hidden, budget);
  if (alert.has_value() != (!today.empty() || !nextDay.empty())) std::abort();
  if (alert && event::CanonicalSize(*alert) > budget) std::abort();
}

void CheckClasses(const plan::Entries& list) {
  for (const plan::Entry& entry : list) {
    const std::vector<std::string> names = plan::ClassNames(entry.schoolClass);
    std::string joined;
    for (const std::string& name : names) {
      if (name.empty() || name.find_first_of(",/ \t\n\v\f\r") != std::string::npos) std::abort();
      if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        std::abort();
      }
      if (name.size() >= 2 && name[0] == '0' && name[1] >= '0' && name[1] <= '9') std::abort();
      joined += name + ",";
    }
    if (plan::ClassNames(joined) != names) std::abort();
    if (plan::MatchesClasses(entry.schoolClass, names) != !names.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzinput::Reader in(std::string_view(reinterpret_cast<const char*>(data), size));
  plan::FieldSet hidden;
  const std::uint8_t fields = in.Byte();
  for (size_t f = 0; f < plan::kFields.size(); ++f) {
    if ((fields >> f & 1) != 0) hidden.Add(plan::kFields[f]);
  }
  // From 512 bytes, room for a heading and the count of the lines left out, up to 8 KiB.
  const size_t budget = 512 + (size_t{in.Byte()} << 5);
  const plan::Entries before = in.List(kMaxEntries);
  const plan::Entries after = in.List(kMaxEntries);

  if (!plan::Diff(before, before, hidden).empty()) std::abort();
  plan::Entries reversed(before.rbegin(), before.rend());
  if (!plan::Diff(before, reversed, hidden).empty()) std::abort();

  const plan::Changes changes = plan::Diff(before, after, hidden);
  CheckChanges(before, after, hidden, changes);
  const plan::Changes back = plan::Diff(after, before, hidden);
  CheckChanges(after, before, hidden, back);
  CheckAlert(changes, back, hidden, budget);
  CheckAlert({}, {}, hidden, budget);
  CheckClasses(before);
  CheckClasses(after);
  return 0;
}
