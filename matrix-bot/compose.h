#pragma once

#include <string>

#include "matrix-bot/representation.h"

namespace matrixbot {

// The message HTML: today's section, then the next day's, each only when it has entries.
std::string ComposeMessage(const Representations& todayRepresentation,
                           const Representations& nextDayRepresentation);

}  // namespace matrixbot
