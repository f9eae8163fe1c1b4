/*
 * Turns the rows of an export into plan entries in two steps. Columns compares a table's headings
 * with the names held for each target, both in the form Normalise gives them, and Map returns one
 * optional target per heading. An EntryMaker takes that list, and its Make joins the cells of a
 * row by target, folds the kind into the note and fills the entry's fields. The number of a Target
 * is the index into kTargetNames, Defaults(), headings_ and values, so a change to the enum's
 * order must be made in all of them.
 */
#include "import/columns.h"

#include <utility>

#include "text/ascii.h"
#include "text/quote.h"

namespace import {
namespace {

constexpr std::string_view kTargetNames[] = {
    "hour", "class", "representative", "teacher", "subject", "room", "note", "kind", "day"};
// The first seven targets are the entry's fields, in the same order.
static_assert([] {
  // Make copies value f to field f by position alone, so a field moved in plan::kFields would fill
  // the wrong one without this check. "kind" and "day" come after the fields and are not compared.
  for (size_t f = 0; f < plan::kFields.size(); ++f) {
    if (kTargetNames[f] != plan::kFields[f].key) return false;
  }
  return true;
}());

// The headings schools' exports use, German first; the English keys a spreadsheet may use.
const std::vector<std::vector<std::string_view>>& Defaults() {
  // One row per Target, in the enum's order, as the constructor copies row t to headings_[t]. The
  // constructor also normalises them: "Vertretungs-Text" is matched as "vertretungstext".
  static const std::vector<std::vector<std::string_view>> kDefaults = {
      {"Stunde", "Std.", "hour"},
      {"Klasse", "Klasse(n)", "Kl.", "class"},
      {"Vertreter", "representative"},
      {"(Lehrer)", "Lehrer", "statt Lehrer", "Leh.", "statt Leh.", "(Le.)", "teacher"},
      {"Fach", "(Fach)", "subject"},
      {"Raum", "(Raum)", "room"},
      {"Vertretungs-Text", "Text", "Bemerkung", "Bemerkungen", "Hinweis", "note"},
      {"Art", "kind"},
      {"Tag", "Datum", "day", "date"},
  };
  return kDefaults;
}

// A heading as it is compared: ASCII and German capitals lowered, hyphens left out (a heading
// over two rows may join "Vertretungs-" and "Text" either way), blanks at the ends dropped and
// runs of them made one.
std::string Normalise(std::string_view heading) {
  static constexpr std::pair<std::string_view, std::string_view> kUmlauts[] = {
      {"\xC3\x84", "\xC3\xA4"}, {"\xC3\x96", "\xC3\xB6"}, {"\xC3\x9C", "\xC3\xBC"}};
  std::string out;
  for (size_t i = 0; i < heading.size(); ++i) {
    const char c = heading[i];
    if (c == '-') continue;
    if (c == ' ' || c == '\t') {
      // A blank before the first character adds nothing, and a dropped hyphen does not split a
      // run: "a - b" becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    bool umlaut = false;
    for (const auto& [upper, lower] : kUmlauts) {
      // Each of these letters takes two bytes in UTF-8, hence the extra step of i below.
      if (heading.substr(i, 2) == upper) {
        out += lower;
        ++i;
        umlaut = true;
        break;
      }
    }
    if (!umlaut) out += text::ToLowerAscii(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string_view TrimmedPiece(std::string_view s) { return text::TrimBlanks(s); }

void Append(std::string& to, std::string_view value, std::string_view separator) {
  // Empty cells leave no stray separator: "10a", "" and "10b" join to "10a, 10b".
  if (value.empty()) return;
  if (!to.empty()) to += separator;
  to += value;
}

bool IsPlainSubstitution(std::string_view kind) {
  return text::EqualsIgnoreCase(kind, "Vertretung") || text::EqualsIgnoreCase(kind, "Vertr.");
}

}  // namespace

std::optional<Target> TargetNamed(std::string_view name) {
  for (size_t t = 0; t < std::size(kTargetNames); ++t) {
    if (name == kTargetNames[t]) return static_cast<Target>(t);
  }
  return std::nullopt;
}

Columns::Columns() {
  for (size_t t = 0; t < headings_.size(); ++t) {
    for (std::string_view h : Defaults()[t]) headings_[t].push_back(Normalise(h));
  }
}

error::Result<void> Columns::Override(std::string_view spec) {
  const size_t eq = spec.find('=');
  const auto target = TargetNamed(spec.substr(0, eq));
  // Without "=" the whole spec is looked up as the name, so "room" alone finds a target and must
  // be refused by the test of eq.
  if (eq == std::string_view::npos || !target) {
    return error::Error("--column " + text::Quote(spec) +
                        ": give FIELD=HEADING,... with FIELD one of hour, class, representative, "
                        "teacher, subject, room, note, kind, day");
  }
  auto& list = headings_[static_cast<size_t>(*target)];
  // Cleared only once the spec has passed, so a refused one changes nothing. A second override of
  // the same field replaces the first.
  list.clear();
  std::string_view rest = spec.substr(eq + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view piece = TrimmedPiece(rest.substr(0, comma));
    if (!piece.empty()) list.push_back(Normalise(piece));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  return {};
}

std::vector<std::optional<Target>> Columns::Map(const std::vector<std::string>& headings,
                                                bool withDay) const {
  std::vector<std::optional<Target>> targets;
  for (const std::string& heading : headings) {
    const std::string h = Normalise(heading);
    std::optional<Target> found;
    // The first target in the enum's order wins when two hold the same heading. Two headings may
    // get the same target; Make then joins their cells.
    for (size_t t = 0; t < headings_.size() && !found && !h.empty(); ++t) {
      if (static_cast<Target>(t) == Target::kDay && !withDay) continue;
      for (const std::string& name : headings_[t]) {
        if (name == h) found = static_cast<Target>(t);
      }
    }
    targets.push_back(found);
  }
  return targets;
}

plan::Entry EntryMaker::Make(const std::vector<std::string>& cells, std::string_view group,
                             Target groupTarget) const {
  std::array<std::string, 9> values;
  Append(values[static_cast<size_t>(groupTarget)], group, ", ");
  for (size_t c = 0; c < cells.size() && c < targets_.size(); ++c) {
    if (targets_[c]) Append(values[static_cast<size_t>(*targets_[c])], cells[c], ", ");
  }
  std::string& kind = values[static_cast<size_t>(Target::kKind)];
  std::string& note = values[static_cast<size_t>(Target::kNote)];
  // "Entfall" with the note "Aufgaben" gives "Entfall: Aufgaben", and with no note just "Entfall".
  // A plain substitution leaves the note as it is.
  if (!kind.empty() && !IsPlainSubstitution(kind)) {
    Append(kind, note, ": ");
    note = std::move(kind);
  }
  // A "+" for the representative says that there is none.
  std::string& representative = values[static_cast<size_t>(Target::kRepresentative)];
  if (representative == "+") representative.clear();
  plan::Entry entry;
  // Only the field values are copied: the kind is in the note by now, and the day is dropped
  // because the caller sorts rows by it.
  for (size_t f = 0; f < plan::kFields.size(); ++f) entry.*plan::kFields[f].member = values[f];
  return entry;
}

}  // namespace import
