/*
 * Renders the entry twice, with the field marked and with it emptied, and compares the two plain
 * bodies from both ends.
 */
#include "testsupport/own_part.h"

#include <cstddef>
#include <string>

#include "event/render.h"
#include "plan/compose.h"

namespace testsupport {
namespace {

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

bool OnlyItsOwnPartChanges(const plan::Entry& entry, const plan::Field& field,
                           std::string_view mark) {
  plan::Entries marked(1, entry), emptied(1, entry);
  marked[0].*field.member = mark;
  emptied[0].*field.member = "";
  const std::string body = event::Render(plan::Compose(marked, {})).body;
  const std::string without = event::Render(plan::Compose(emptied, {})).body;
  // For "a **X** b" and "a **** b" the prefix is 4 and the suffix 4, together the 8 characters of
  // the second. Identical non-empty bodies count every character twice and so give false.
  return CommonPrefix(body, without) + CommonSuffix(body, without) == without.size();
}

}  // namespace testsupport
