#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "event/render.h"
#include "plan/diff.h"
#include "plan/entry.h"
#include "plan/split.h"

namespace plan {

// The largest alert, in bytes of canonical JSON: one event with room for a mark and
// "m.mentions" besides the message.
inline constexpr size_t kAlertBudget = kContentBudget - kEditRest;

// At most this many characters of a value are shown in an alert, then "…".
inline constexpr size_t kAlertValueCharacters = 80;

// One change as a line of an alert:
//   "Neu: 3. Stunde, 7b, Mathematik, Raum B12 – Vertretung: Herr Krüger"
//   "Geändert: 3. Stunde, 7b, Mathematik: Raum B12 → A3"
//   "Nicht mehr im Plan: 3. Stunde, 7b, Mathematik, Raum B12"
// Hidden fields are not shown.
std::string AlertLine(const Change& change, FieldSet hidden = {});

// The alert that tells a room's readers what changed in its plan: under "Änderung im
// Vertretungsplan (heute)" today's changes, under "… (nächster Schultag)" the next day's, a line
// each, a day without changes left out. The plain body, which a notification shows, has the
// lines as they are; the HTML the headings and the kinds of change in bold. When the lines do not
// all fit the budget, the last says how many were left out: "… und 12 weitere Änderungen".
// nullopt when neither day has a change.
std::optional<event::MessageContent> ComposeAlert(const Changes& today, const Changes& nextDay,
                                                  FieldSet hidden = {},
                                                  size_t budget = kAlertBudget);

}  // namespace plan
