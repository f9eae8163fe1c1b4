#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "event/render.h"
#include "plan/entry.h"

namespace plan {

// The classes a class field names, in the form they are compared in: the field split on commas,
// slashes and ASCII white space ("9c, 9d", "8a/8b", "5a 5b"), each part in lower case (ASCII
// letters) and without the zeros it begins with before a digit ("07b" is "7b"). Empty parts are
// dropped.
std::vector<std::string> ClassNames(std::string_view classField);

// Whether a class field names a class that one of a room's patterns matches. A pattern is a
// class name, which matches that class, or a prefix ending in "*" ("9*"), which matches every
// class that begins with it; patterns are read in the same form as class names. A field that
// names no class matches no pattern.
bool MatchesClasses(std::string_view classField, std::span<const std::string> patterns);

// The entries of list whose class matches one of the patterns, in list order.
Entries EntriesForClasses(const Entries& list, std::span<const std::string> patterns);

// The message of a class room whose entries for today are gone: "Heute keine Vertretungen für
// 5a." with the room's classes as configured, joined with ", ".
event::MessageContent NoEntriesTodayMessage(std::span<const std::string> classes);

}  // namespace plan
