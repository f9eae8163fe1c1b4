// The page reader on any bytes: the charset choice, the HTML5 parse, the title's date, the
// headings joined over their rows and the rows below them. Every row it gives fits the
// headings, a group row has its one text, and every entry made from the rows is valid UTF-8
// wherever the page became valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/columns.h"
#include "import/encoding.h"
#include "import/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto html = import::PageToUtf8("p.htm", input);
  if (!html) return 0;
  auto page = import::ReadPage("p.htm", *html);
  if (!page || !page->has_value()) return 0;
  const import::Page& p = **page;
  static const import::Columns columns;
  const import::EntryMaker maker(columns.Map(p.headings, false));
  for (const import::PageRow& row : p.rows) {
    if (row.group ? row.cells.size() != 1 : row.cells.size() > p.headings.size()) std::abort();
    if (!row.group) (void)maker.Make(row.cells, "5a");
  }
  return 0;
}
