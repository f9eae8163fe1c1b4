#pragma once

#include <string_view>

#include "config/config.h"
#include "error/error.h"

namespace run {

// One notification run: logs in (or takes the configured access token), decodes the two
// days' payloads (each a payload or "-"), posts the plan into the room and logs out again
// after a login. Writes the run's log lines; the error is the text
// of the fatal line, which the caller writes.
error::Result<void> Run(const config::Bot& bot, std::string_view today, std::string_view nextDay);

}  // namespace run
