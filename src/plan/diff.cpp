/*
 * Works out which entries of a day's list are new, changed or gone. Diff reduces entries to their
 * shown values and groups the indexes of both lists by Identity; Pair then links entries within
 * each group through the partner indexes of the two Sides. What stays without a partner is new or
 * gone, so a different hour or class gives one of each rather than a change.
 */
#include "plan/diff.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "plan/classes.h"
#include "plan/table.h"

namespace plan {
namespace {

// An entry's values as a reader sees them.
using Shown = std::array<std::string, kFields.size()>;

Shown ShownValues(const Entry& entry) {
  Shown shown;
  for (size_t f = 0; f < kFields.size(); ++f) shown[f] = OneLine(entry.*kFields[f].member);
  return shown;
}

bool SameShown(const Shown& a, const Shown& b, FieldSet hidden) {
  for (size_t f = 0; f < kFields.size(); ++f) {
    if (!hidden.Has(kFields[f]) && a[f] != b[f]) return false;
  }
  return true;
}

// What identifies an entry for a reader: its hour and its classes, in any order.
std::pair<std::string, std::string> Identity(const Entry& entry) {
  std::vector<std::string> names = ClassNames(entry.schoolClass);
  std::sort(names.begin(), names.end());
  std::string classes;
  // The comma after each name keeps the joined text distinct: the names 7 and b give "7,b,", the
  // single name 7b gives "7b,".
  for (const std::string& name : names) classes += name + ',';
  return {OneLine(entry.hour), classes};
}

// A position in kFields; the assertion stops the build if the fields are reordered.
constexpr size_t kClass = 1;
static_assert(kFields[kClass].member == &Entry::schoolClass);

// Both vectors run parallel to the entry list. Links are set on both sides together, so each entry
// has at most one partner.
struct Side {
  std::vector<Shown> shown;
  std::vector<std::optional<size_t>> partner;  // the index on the other side
};

// Pairs before's entries of one identity with after's, in three rounds: equal, same subject,
// in order.
void Pair(const std::vector<size_t>& b, const std::vector<size_t>& a, Side& before, Side& after,
          FieldSet hidden) {
  constexpr size_t kSubject = 4;
  static_assert(kFields[kSubject].member == &Entry::subject);
  const auto rounds = {0, 1, 2};
  // Each round finishes for the whole group before a looser one starts. With rooms R1, R2 before
  // and R2, R1 after, all else equal, round 0 pairs them crosswise and nothing has changed;
  // pairing in order at once would report two changes.
  for (const int round : rounds) {
    for (const size_t i : a) {
      if (after.partner[i]) continue;
      for (const size_t j : b) {
        if (before.partner[j]) continue;
        const bool fits = round == 0   ? SameShown(before.shown[j], after.shown[i], hidden)
                          : round == 1 ? before.shown[j][kSubject] == after.shown[i][kSubject]
                                       : true;
        if (!fits) continue;
        after.partner[i] = j;
        before.partner[j] = i;
        break;
      }
    }
  }
}

}  // namespace

Changes Diff(std::span<const Entry> before, std::span<const Entry> after, FieldSet hidden) {
  Side b, a;
  std::map<std::pair<std::string, std::string>, std::pair<std::vector<size_t>, std::vector<size_t>>>
      byIdentity;
  for (size_t j = 0; j < before.size(); ++j) {
    b.shown.push_back(ShownValues(before[j]));
    byIdentity[Identity(before[j])].first.push_back(j);
  }
  for (size_t i = 0; i < after.size(); ++i) {
    a.shown.push_back(ShownValues(after[i]));
    byIdentity[Identity(after[i])].second.push_back(i);
  }
  // Has to be sized before Pair, which writes through indexes into the full lists.
  b.partner.assign(before.size(), std::nullopt);
  a.partner.assign(after.size(), std::nullopt);
  for (const auto& [identity, sides] : byIdentity) Pair(sides.first, sides.second, b, a, hidden);

  Changes changes;
  for (size_t i = 0; i < after.size(); ++i) {
    if (!a.partner[i]) {
      changes.push_back({Change::Kind::kNew, after[i], {}});
      continue;
    }
    const Shown& old = b.shown[*a.partner[i]];
    Change change{Change::Kind::kChanged, after[i], {}};
    for (size_t f = 0; f < kFields.size(); ++f) {
      // Paired entries name the same classes, however the field writes them.
      if (hidden.Has(kFields[f]) || f == kClass || old[f] == a.shown[i][f]) continue;
      change.fields.push_back({&kFields[f], old[f], a.shown[i][f]});
    }
    // A pair without a visible difference is left out.
    if (!change.fields.empty()) changes.push_back(std::move(change));
  }
  for (size_t j = 0; j < before.size(); ++j) {
    if (!b.partner[j]) changes.push_back({Change::Kind::kGone, before[j], {}});
  }
  return changes;
}

}  // namespace plan
