/*
 * Builds the two days from the HTML pages of an export. ReadAll decodes and parses the pages and
 * maps their headings, stopping at the first error. FromPages then looks for the earliest date
 * after today, and Collect gathers the entries of one date from all pages that bear it. The order
 * of the pages matters, because entries keep it and a group row can reach into the next page.
 */
#include "import/days.h"

#include <algorithm>
#include <utility>

#include "import/encoding.h"
#include "import/page.h"
#include "text/quote.h"

namespace import {
namespace {

struct ReadPageOf {
  const NamedBytes* file;
  Page page;
  std::vector<std::optional<Target>> targets;
};

error::Error NoKnownHeading(std::string_view name, const std::vector<std::string>& headings) {
  std::string list;
  for (const std::string& h : headings) list += (list.empty() ? "" : ", ") + text::Quote(h);
  return error::Error(text::EscapeUnprintable(name) + ": no heading of the table names a field (" +
                      list + ")");
}

error::Result<std::vector<ReadPageOf>> ReadAll(const std::vector<NamedBytes>& pages,
                                               const Columns& columns) {
  std::vector<ReadPageOf> read;
  for (const NamedBytes& file : pages) {
    auto html = PageToUtf8(file.name, file.bytes);
    if (!html) return html.error();
    auto page = ReadPage(file.name, *html);
    if (!page) return page.error();
    // A page without a dated title is skipped before its headings are looked at, so an unrelated
    // table in it causes no error.
    if (!page->has_value()) continue;
    auto targets = columns.Map((*page)->headings, false);
    // A page with no headings at all passes, as it may still carry news; headings of which none is
    // known are an error.
    if (!(*page)->headings.empty() &&
        std::none_of(targets.begin(), targets.end(), [](auto& t) { return t.has_value(); })) {
      return NoKnownHeading(file.name, (*page)->headings);
    }
    read.push_back({&file, std::move(**page), std::move(targets)});
  }
  if (read.empty()) {
    return error::Error("no page has a title with its date (div class=\"mon_title\")");
  }
  return read;
}

// The entries of the pages of one date, in page order. A row of its own above its entries
// holds for them until the next one, over the end of a page as well.
Day Collect(const std::vector<ReadPageOf>& pages, Date date, const Reading& reading) {
  Day day;
  day.date = date;
  day.newsTaken = reading.news;
  for (const ReadPageOf& p : pages) {
    if (p.page.date != date) continue;
    // Lines of news are counted even when they are not taken, so the caller can tell how many were
    // left out.
    day.news += p.page.news.size();
    for (const std::string& line : p.page.news) {
      if (!reading.news) break;
      plan::Entry entry;
      entry.note = line;
      day.entries.push_back(std::move(entry));
    }
  }
  // Declared outside the loop over pages so that a group carries over. It starts empty, and Make
  // adds nothing for an empty group.
  std::string group;
  for (const ReadPageOf& p : pages) {
    if (p.page.date != date) continue;
    // One page of this date is enough, even without rows: the day is then held but empty.
    day.held = true;
    NoteUnused(p.page.headings, p.targets, day.unused);
    const EntryMaker maker(p.targets);
    for (const PageRow& row : p.page.rows) {
      if (row.group) {
        group = row.cells[0];
      } else {
        day.entries.push_back(maker.Make(row.cells, group, reading.groupTarget));
      }
    }
  }
  return day;
}

}  // namespace

void NoteUnused(const std::vector<std::string>& headings,
                const std::vector<std::optional<Target>>& targets,
                std::vector<std::string>& unused) {
  for (size_t c = 0; c < headings.size(); ++c) {
    // headings and targets must be equally long, as Map returns them. unused is searched as well,
    // so repeated calls for several pages still list a heading once.
    if (targets[c] || std::find(unused.begin(), unused.end(), headings[c]) != unused.end()) {
      continue;
    }
    unused.push_back(headings[c]);
  }
}

error::Result<TwoDays> FromPages(const std::vector<NamedBytes>& pages, Date today,
                                 const Reading& reading) {
  auto read = ReadAll(pages, reading.columns);
  if (!read) return read.error();
  std::optional<Date> next;
  for (const ReadPageOf& p : *read) {
    // With today 21.12. and pages for 21.12., 23.12. and 22.12., next ends as 22.12.; earlier
    // pages are ignored.
    if (p.page.date > today && (!next || p.page.date < *next)) next = p.page.date;
  }
  TwoDays days{Collect(*read, today, reading), {}};
  // Without a later date nextDay keeps its defaults: no date, not held, no entries.
  if (next) days.nextDay = Collect(*read, *next, reading);
  return days;
}

}  // namespace import
