#pragma once

#include <string>

#include "plan/entry.h"

namespace testsupport {

// One entry as a payload writes it: a JSON object with all seven keys, in field order.
std::string EntryJson(const plan::Entry& entry);

// A day's entries as the JSON array a payload carries.
std::string EntriesJson(const plan::Entries& entries);

// The command-line argument for a day: the base64 text of EntriesJson.
std::string Payload(const plan::Entries& entries);

}  // namespace testsupport
