/*
 * Builds a plan's table in HTML and, in step with it, the plain body that goes beside it. Opening
 * a day, adding its entries and closing the table append to one piece, and only the finished plain
 * text is trimmed. A day's head and rows need the same hidden set, since both leave out columns by
 * it.
 */
#include "plan/table.h"

#include "html/whitespace.h"
#include "plan/compose.h"

namespace plan {
namespace {

constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "
// The line of an entry with no value to show, so that no line of the body is empty.
constexpr std::string_view kNothingShown = "\xE2\x80\x93";  // "–"

// A value in a hidden field still counts, so an entry with a hidden teacher and a note gets an
// ordinary row. The test relies on the note being the last of kFields.
bool IsNoteOnly(const Entry& entry, FieldSet hidden) {
  if (hidden.Has(kFields.back()) || entry.note.empty()) return false;
  for (const Field& field : kFields) {
    if (field.member != &Entry::note && !(entry.*field.member).empty()) return false;
  }
  return true;
}

// A cell's text: the value escaped, its line breaks as <br> as in the list layout.
void AppendCellText(std::string& out, std::string_view value) {
  // The br tag goes in between the escaped pieces, since escaping it would show it as text. Only
  // \n breaks a line; the \r of "\r\n" stays in the cell.
  for (size_t lf = value.find('\n'); lf != std::string_view::npos; lf = value.find('\n')) {
    AppendEscaped(out, value.substr(0, lf));
    out.append("<br>");
    value.remove_prefix(lf + 1);
  }
  AppendEscaped(out, value);
}

}  // namespace

std::string OneLine(std::string_view value) {
  // The separators are the ASCII controls, U+0085 (C2 85) and U+2028, U+2029 (E2 80 A8, A9);
  // every other byte stays as it is.
  std::string out;
  out.reserve(value.size());
  // Where char is signed, bytes above 0x7F are negative and would pass the test b < 0x20.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(value[i]); };
  for (size_t i = 0; i < value.size();) {
    const unsigned char b = at(i);
    size_t separator = 0;
    if (b < 0x20 || b == 0x7F) {
      separator = 1;
    } else if (b == 0xC2 && i + 1 < value.size() && at(i + 1) == 0x85) {
      separator = 2;
    } else if (b == 0xE2 && i + 2 < value.size() && at(i + 1) == 0x80 &&
               (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {
      separator = 3;
    }
    if (separator == 0) {
      out += static_cast<char>(b);
      ++i;
    } else {
      // A separator of two or three bytes becomes one blank, while "\r\n" is two separators and
      // gives two. Trimming comes afterwards, so that a blank made at either end goes too.
      out += ' ';
      i += separator;
    }
  }
  const std::string_view kept = html::TrimmedWhiteSpace(out);
  if (kept.size() == out.size()) return out;
  return std::string(kept);
}

namespace {

size_t ShownColumns(FieldSet hidden) {
  size_t n = 0;
  for (const Field& field : kFields) n += hidden.Has(field) ? 0 : 1;
  return n;
}

}  // namespace

TablePiece TableStart(bool nextDay, FieldSet hidden) {
  TablePiece piece;
  piece.html = nextDay ? kNextDayHeading : kTodayHeading;
  piece.html += "<table><thead><tr>";
  for (const Field& field : kFields) {
    if (!hidden.Has(field)) piece.html.append("<th>").append(field.label).append("</th>");
  }
  piece.html += "</tr></thead><tbody>";
  // The literal is cut after \xA4 because the c that follows would be read as another hex digit.
  // The line breaks in front set the days apart; ComposeTable trims them off when the next day
  // stands alone.
  piece.plain = nextDay ? "\n\n**Vertretung - N\xC3\xA4"
                          "chster Tag**"
                        : "**Vertretung - Heute**";
  return piece;
}

void AppendTableRow(TablePiece& out, const Entry& entry, FieldSet hidden) {
  out.plain += '\n';
  if (IsNoteOnly(entry, hidden)) {
    out.html += "<tr><td colspan=\"" + std::to_string(ShownColumns(hidden)) + "\">";
    AppendCellText(out.html, entry.note);
    out.html += "</td></tr>";
    const std::string line = OneLine(entry.note);
    out.plain += line.empty() ? kNothingShown : line;
    return;
  }
  out.html += "<tr>";
  bool shown = false;
  for (const Field& field : kFields) {
    if (hidden.Has(field)) continue;
    // An empty value still gets its cell, which keeps the later ones under their heads; the plain
    // line skips it.
    out.html += "<td>";
    AppendCellText(out.html, entry.*field.member);
    out.html += "</td>";
    const std::string value = OneLine(entry.*field.member);
    if (value.empty()) continue;
    if (shown) out.plain += kSeparator;
    out.plain += value;
    shown = true;
  }
  out.html += "</tr>";
  if (!shown) out.plain += kNothingShown;
}

event::MessageContent ComposeTable(std::span<const Entry> today, std::span<const Entry> nextDay,
                                   FieldSet hidden) {
  TablePiece whole;
  for (const bool isNextDay : {false, true}) {
    const std::span<const Entry> list = isNextDay ? nextDay : today;
    if (list.empty()) continue;
    const TablePiece start = TableStart(isNextDay, hidden);
    whole.html += start.html;
    whole.plain += start.plain;
    for (const Entry& entry : list) AppendTableRow(whole, entry, hidden);
    whole.html += kTableEnd;
  }
  html::TrimWhiteSpace(whole.plain, 0);
  return event::MakeContent(std::move(whole.html), std::move(whole.plain));
}

}  // namespace plan
