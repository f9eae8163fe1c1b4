/*
 * Builds text and returns it, writing nothing itself: the plan file of a day and the lines that
 * report on it. Both functions that take a day test held first, so a day not held shows no entries
 * or news.
 */
#include "import/output.h"

#include "json/writer.h"
#include "text/quote.h"

namespace import {

std::string PlanFileText(const Day& day) {
  if (!day.held) return {};
  if (day.entries.empty()) return "[]\n";
  std::string out = "[\n";
  for (const plan::Entry& entry : day.entries) {
    json::ObjectWriter writer;
    for (const plan::Field& field : plan::kFields) writer.String(field.key, entry.*field.member);
    // Compared by address, so an entry equal in content to the first still gets its comma.
    if (&entry != &day.entries.front()) out += ",\n";
    out += writer.Finish();
  }
  return out + "\n]\n";
}

std::string ReportLine(std::string_view which, const Day& day) {
  std::string line(which);
  if (day.date) line += ' ' + IsoForm(*day.date);
  if (!day.held) return line + ": not in the export, file left empty\n";
  const size_t n = day.entries.size();
  line += ": " + std::to_string(n) + (n == 1 ? " entry" : " entries");
  // At most one of the two news notes appears, as newsTaken chooses between them; with no news
  // neither does.
  if (day.news > 0 && day.newsTaken) line += ", " + std::to_string(day.news) + " of them news";
  for (const std::string& heading : day.unused) {
    line += (&heading == &day.unused.front() ? "; not used: " : ", ") + text::Quote(heading);
  }
  if (day.news > 0 && !day.newsTaken) {
    line += "; the news of the day left out (" + std::to_string(day.news) +
            (day.news == 1 ? " line" : " lines") + ", --news takes it)";
  }
  return line + '\n';
}

std::string ExportBeforeTodayLine(Date written) {
  return "the export's pages were last written on " + IsoForm(written) +
         ", before today: no plan for today, the plan files are left as they were\n";
}

}  // namespace import
