#pragma once

#include "check/checklist.h"

namespace check {

// The whole checklist of the configuration in ../ravelmoor/config.yaml, in order; a failure
// ends it where the checks after it could only fail too.
void RunChecks(bool join, Checklist& list);

}  // namespace check
