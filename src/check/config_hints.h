#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "error/error.h"

namespace check {

// What to do about a configuration that does not decode, from the loader's error, the values it
// refused and the lines of the file; empty when nothing shows the cause.
std::string DecodeHint(const error::Error& failure, std::span<const config::Refusal> refusals,
                       std::string_view fileText);

// A finding of the loader, as a warning line and the advice that follows it.
std::string FindingText(const config::Finding& finding, std::string_view fileText);
std::string FindingAdvice(const config::Finding& finding);

// Why the setting key decoded empty, when a line of the file shows it (with a blank in front),
// or the note that a key ravelmoor does not read was reported, or nothing.
std::string EmptyHint(std::string_view key, std::string_view fileText, bool unknownKeys);

}  // namespace check
