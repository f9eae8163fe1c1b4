#include <string>
#include <string_view>
#include <vector>

#include "import/csv.h"
#include "import/days.h"
#include "import/files.h"
#include "import/options.h"
#include "import/output.h"
#include "import/settle.h"
#include "posix/fd.h"
#include "posix/startup.h"

namespace {

error::Result<import::TwoDays> Import(const import::Options& o) {
  const std::vector<std::string> inputs = o.csv ? std::vector<std::string>{*o.csv} : o.pages;
  if (auto settled = import::WaitUntilSettled(inputs, o.settleSeconds); !settled) {
    return settled.error();
  }
  const import::Date today = o.date ? *o.date : import::LocalToday();
  if (o.csv) {
    auto bytes = import::ReadBounded(*o.csv);
    if (!bytes) return bytes.error();
    return import::FromCsv(*o.csv, *bytes, today, o.reading.columns);
  }
  auto pages = import::ReadPages(o.pages);
  if (!pages) return pages.error();
  return import::FromPages(*pages, today, o.reading);
}

error::Result<std::string> Run(const import::Options& o) {
  auto days = Import(o);
  if (!days) return days.error();
  auto written = import::WritePlanFiles(o.planDir, import::PlanFileText(days->today),
                                        import::PlanFileText(days->nextDay));
  if (!written) return written.error();
  return import::ReportLine("today", days->today) + import::ReportLine("nextday", days->nextDay);
}

}  // namespace

// ravelmoor-import: the export's pages (or a spreadsheet's CSV) to today.json and nextday.json
// in PLANDIR, one report line a day on standard output. On any error one line on standard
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
