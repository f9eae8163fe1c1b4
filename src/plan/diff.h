#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plan/entry.h"

namespace plan {

// A field whose shown value changed: the values as a reader sees them (one line, white space at
// the ends dropped).
struct FieldChange {
  const Field* field = nullptr;
  std::string before;
  std::string after;

  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// What happened to one entry between two versions of a day's list.
struct Change {
  enum class Kind : std::uint8_t { kNew, kChanged, kGone };
  Kind kind = Kind::kNew;
  Entry entry;                      // the entry as it is now; for kGone, as it was
  std::vector<FieldChange> fields;  // kChanged: the shown fields that changed, in kFields order

  friend bool operator==(const Change&, const Change&) = default;
};
using Changes = std::vector<Change>;

// The changes of one day's list from before to after, as a reader tells entries apart: an
// entry is known by its hour and its classes (compared as class rooms compare them, ClassNames),
// so that a list in another order has no change and a new room is one changed entry. Among
// entries of the same hour and classes, equal ones are paired first, then those of the same
// subject, then the rest in list order. Only shown fields count, compared as a reader sees them,
// so that a change of white space alone or of a hidden field is none. New and changed entries
// come in the order of after, then the gone ones in the order of before.
Changes Diff(std::span<const Entry> before, std::span<const Entry> after, FieldSet hidden = {});

}  // namespace plan
