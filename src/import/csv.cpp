/*
 * Reads a spreadsheet's CSV export into the entries of today and the next day. FromCsv converts
 * the bytes to UTF-8, drops the CRs of line ends, splits the text with CsvRecords and takes the
 * first record as the headings. DayOf then sorts each further row by its day cell. Rows for today
 * or "morgen" are placed at once, while rows with a later date wait until all are read, since only
 * then is the earliest of those dates known.
 */
#include "import/csv.h"

#include <algorithm>
#include <optional>

#include "import/encoding.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace import {
namespace {

// The separators of a header line outside quoted fields, when `sep` is the separator: a quote
// opens a field only at its start.
size_t Separators(std::string_view header, char sep) {
  size_t count = 0;
  bool quoted = false, fresh = true;
  for (const char c : header) {
    if (quoted) {
      quoted = c != '"';  // a doubled quote closes and opens again, which counts the same
    } else if (c == '"' && fresh) {
      quoted = true;
      fresh = false;
    } else {
      fresh = c == sep;
      count += fresh ? 1 : 0;
    }
  }
  return count;
}

// "," or ";", whichever the header line holds more of outside quotes.
char Separator(std::string_view text) {
  const std::string_view header = text.substr(0, text.find('\n'));
  // A tie goes to the comma, which covers a header of a single column with neither sign.
  return Separators(header, ';') > Separators(header, ',') ? ';' : ',';
}

std::string WithoutCrBeforeLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR at the very end of the text goes too, as if its LF had been cut off. Any other lone CR
    // stays in its field.
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    out += text[i];
  }
  return out;
}

// Where a row's day puts it.
struct RowDay {
  enum { kNone, kToday, kNext, kDate } kind = kNone;
  Date date;
};

RowDay DayOf(std::string_view value, Date today) {
  const std::string v = text::ToLowerAscii(text::TrimBlanks(value));
  if (v == "heute") return {RowDay::kToday, {}};
  if (v == "morgen") return {RowDay::kNext, {}};
  // The value is in lower case here, which does no harm: letters stand only in the weekday, and
  // the parser skips that unread.
  const auto date = ParseColumnDate(v, today);
  if (!date || *date < today) return {};
  return {*date == today ? RowDay::kToday : RowDay::kDate, *date};
}

error::Error NoDayColumn(std::string_view name) {
  return error::Error(text::EscapeUnprintable(name) +
                      " has no column day (Tag) or date (Datum) in its header line");
}

error::Error NoRow(std::string_view name, Date today) {
  return error::Error("no row of " + text::EscapeUnprintable(name) + " is for heute, morgen, " +
                      IsoForm(today) + " or a later date");
}

}  // namespace

std::vector<std::vector<std::string>> CsvRecords(std::string_view text) {
  const char sep = Separator(text);
  std::vector<std::vector<std::string>> records;
  // There is at least one field at the start of each turn of the loop, so fields.back() is valid;
  // the emplace_back below restores this after a record is moved out.
  std::vector<std::string> fields(1);
  bool quoted = false, fresh = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        // fresh stays false after the closing quote, so text up to the next separator joins the
        // same field: "a"b reads as ab.
        quoted = false;
      }
    } else if (c == '"' && fresh) {
      quoted = true;
      fresh = false;
    } else if (c == sep || c == '\n') {
      if (c == '\n') records.push_back(std::exchange(fields, {}));
      fields.emplace_back();
      fresh = true;
    } else {
      fields.back() += c;
      fresh = false;
    }
  }
  // Text that ends in a line break leaves one untouched empty field, which is no record. A last
  // line without a break is kept, and so is a last field written as "", since its quote cleared
  // fresh.
  if (!(fields.size() == 1 && fields[0].empty() && fresh)) records.push_back(std::move(fields));
  return records;
}

error::Result<TwoDays> FromCsv(std::string_view name, std::string_view bytes, Date today,
                               const Columns& columns) {
  const auto utf8 = CsvToUtf8(bytes);
  if (!utf8) {
    return error::Error(text::EscapeUnprintable(name) + " is neither UTF-8 nor Windows-1252 text");
  }
  auto records = CsvRecords(WithoutCrBeforeLf(*utf8));
  if (records.empty()) return NoDayColumn(name);
  const std::vector<std::string> headings = records[0];
  const auto targets = columns.Map(headings, true);
  const auto day = std::find(targets.begin(), targets.end(), Target::kDay);
  if (day == targets.end()) return NoDayColumn(name);
  const size_t dayColumn = static_cast<size_t>(day - targets.begin());

  TwoDays days;
  days.today = {today, true, {}, {}};
  days.nextDay.held = true;
  std::vector<std::pair<Date, plan::Entry>> later;
  const EntryMaker maker(targets);
  for (size_t r = 1; r < records.size(); ++r) {
    const auto& cells = records[r];
    // A row too short to reach the day column counts as one without a day and is left out.
    const RowDay d = DayOf(dayColumn < cells.size() ? cells[dayColumn] : "", today);
    if (d.kind == RowDay::kNone) continue;
    plan::Entry entry = maker.Make(cells);
    if (d.kind == RowDay::kToday) {
      days.today.entries.push_back(std::move(entry));
    } else if (d.kind == RowDay::kNext) {
      days.nextDay.entries.push_back(std::move(entry));
    } else if (d.kind == RowDay::kDate) {
      later.emplace_back(d.date, std::move(entry));
    }
  }
  if (!later.empty()) {
    // With today 21.12. and rows for 23.12., 22.12. and 23.12., the next day is 22.12. and gets
    // one entry; the other two are dropped.
    days.nextDay.date = std::min_element(later.begin(), later.end(), [](auto& a, auto& b) {
                          return a.first < b.first;
                        })->first;
    for (auto& [date, entry] : later) {
      if (date == *days.nextDay.date) days.nextDay.entries.push_back(std::move(entry));
    }
  }
  if (days.today.entries.empty() && days.nextDay.entries.empty()) return NoRow(name, today);
  NoteUnused(headings, targets, days.today.unused);
  // Both days come from one table, so they share the list of unused headings.
  days.nextDay.unused = days.today.unused;
  return days;
}

}  // namespace import
