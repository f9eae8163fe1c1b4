#pragma once

#include <string>
#include <string_view>

#include "import/days.h"

namespace import {

// A day's plan file as the posting program reads it: a JSON array of entries, one a line, each
// with the seven keys in field order; empty when the export does not hold the day.
std::string PlanFileText(const Day& day);

// The line on standard output for a day: "today 2026-12-21: 6 entries" (", 2 of them news"
// with --news), then the headings that no field took ("; not used: "statt Fach", "Vertr.
// von"") and the news left out without --news; or that the day is not held.
std::string ReportLine(std::string_view which, const Day& day);

// The one line when the export's pages were all written before today, and the plan files are
// left as they are.
std::string ExportBeforeTodayLine(Date written);

}  // namespace import
