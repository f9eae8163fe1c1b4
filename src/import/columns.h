#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "plan/entry.h"

namespace import {

// What a column of the export can fill: one of the entry's seven fields, the kind of change
// (which goes at the front of the note), or, in a spreadsheet, the day of the row.
enum class Target { kHour, kClass, kRepresentative, kTeacher, kSubject, kRoom, kNote, kKind, kDay };

// The names --column and --inline-header take: the entry's keys, then "kind" and "day".
std::optional<Target> TargetNamed(std::string_view name);

// The headings each target takes, matched without regard to case, hyphens or runs of blanks.
class Columns {
 public:
  Columns();  // the defaults

  // "FIELD=HEADING,..." replaces the headings of FIELD; an empty list leaves it unfilled.
  error::Result<void> Override(std::string_view spec);

  // The target of each heading, or nothing where none takes it. `withDay` for a spreadsheet.
  std::vector<std::optional<Target>> Map(const std::vector<std::string>& headings,
                                         bool withDay) const;

 private:
  std::array<std::vector<std::string>, 9> headings_;  // normalised, by Target
};

// Builds entries from the cells of rows, by the targets of their columns.
class EntryMaker {
 public:
  explicit EntryMaker(std::vector<std::optional<Target>> targets) : targets_(std::move(targets)) {}

  // `group` is the text of a row of its own above the entry (a class or teacher) and fills
  // `groupTarget` first. Cells beyond the targets are not read.
  plan::Entry Make(const std::vector<std::string>& cells, std::string_view group = {},
                   Target groupTarget = Target::kClass) const;

 private:
  std::vector<std::optional<Target>> targets_;
};

}  // namespace import
