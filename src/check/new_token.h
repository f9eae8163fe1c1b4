#pragma once

#include "check/checklist.h"

namespace check {

// ravelmoor-check --new-token: one password login with the configured user and password, for a
// device named "ravelmoor" that is not logged out; the access_token line to put under bot:
// goes to the checklist, which is the one place the token is ever shown. Writes no file.
void MakeNewToken(Checklist& list);

}  // namespace check
