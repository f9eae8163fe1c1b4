#pragma once

#include <string>

#include "plan/entry.h"

namespace plan {

// The message HTML: today's section, then the next day's, each only when it has entries.
std::string Compose(const Entries& todayRepresentation, const Entries& nextDayRepresentation);

}  // namespace plan
