#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv.h"
#include "import/days.h"
#include "import/files.h"
#include "import/options.h"
#include "import/output.h"
#include "posix/fd.h"
#include "posix/settle.h"
#include "posix/startup.h"

namespace {

// The plan of the two days, or, for an export left from an earlier day, nothing and the line
// that says so.
struct Imported {
  import::TwoDays days;
  std::string stale;
};

error::Result<Imported> Import(const import::Options& o) {
  const std::vector<std::string> inputs = o.csv ? std::vector<std::string>{*o.csv} : o.pages;
  if (posix::WaitUntilSettled(inputs, std::chrono::seconds(o.settleSeconds), posix::Sleep) ==
      posix::Settled::kStillChanging) {
    return error::Error("the pages are still changing after " +
                        std::to_string(posix::kSettleRounds) + " waits of " +
                        std::to_string(o.settleSeconds) + " s");
  }
  const import::Date today = o.date ? *o.date : import::LocalToday();
  if (o.csv) {
    auto csv = import::ReadBounded(*o.csv);
    if (!csv) return csv.error();
    auto days = import::FromCsv(*o.csv, csv->bytes, today, o.reading.columns);
    if (!days) return days.error();
    return Imported{std::move(*days), {}};
  }
  auto pages = import::ReadPages(o.pages);
  if (!pages) return pages.error();
  // A day given with --date is the day the pages are for, whenever they were written.
  if (const auto written = import::ExportBeforeToday(*pages, today); written && !o.date) {
    return Imported{{}, import::ExportBeforeTodayLine(*written)};
  }
  auto days = import::FromPages(*pages, today, o.reading);
  if (!days) return days.error();
  return Imported{std::move(*days), {}};
}

// Both plan files written, and the report of the two days.
error::Result<std::string> Write(const std::string& planDir, const import::TwoDays& days) {
  auto written = import::WritePlanFiles(planDir, import::PlanFileText(days.today),
                                        import::PlanFileText(days.nextDay));
  if (!written) return written.error();
  return import::ReportLine("today", days.today) + import::ReportLine("nextday", days.nextDay);
}

error::Result<std::string> Run(const import::Options& o) {
  auto imported = Import(o);
  if (!imported) return imported.error();
  if (!imported->stale.empty()) return imported->stale;
  return Write(o.planDir, imported->days);
}

}  // namespace

// ravelmoor-import: the export's pages (or a spreadsheet's CSV) to today.json and nextday.json
// in PLANDIR, one report line a day on standard output; pages all written before today leave
// both files as they are, with one line that says so. On any error one line on standard
// error, status 1, and neither file is touched.
int main(int argc, char** argv) {
  // A reader that is gone (| true) loses only the report: the plan files are written.
  posix::StartUp();
  const auto options = import::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options && !options->has_value()) {
    posix::WriteAll(2, import::kUsage);
    return 2;
  }
  auto report = options ? Run(**options) : error::Result<std::string>(options.error());
  if (!report) {
    posix::WriteAll(2, "ravelmoor-import: " + report.error().text + "\n");
    return 1;
  }
  posix::WriteAll(1, *report);
  return 0;
}
