#pragma once

#include <string_view>

#include "plan/entry.h"

namespace testsupport {

// Whether a field's value decides only its own part of a message's plain body. The entry, alone
// in today's section, once with `field` set to `mark` (a text of neither white space nor "*")
// and once with it empty ("****" in its place): the two bodies must differ in that part alone,
// so that their common prefix and suffix make up the whole of the second.
bool OnlyItsOwnPartChanges(const plan::Entry& entry, const plan::Field& field,
                           std::string_view mark);

}  // namespace testsupport
