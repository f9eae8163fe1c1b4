#include "import/page.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "html/gumbo_document.h"
#include "import/nesting.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace import {
namespace {

// HTML's own bound on a cell's span; the columns of a table are bounded as well, so that a page
// cannot make the reader build a row of millions of cells.
constexpr long kMaxSpan = 1000;
constexpr size_t kMaxColumns = 1000;

bool IsElement(const GumboNode& node, GumboTag tag) {
  return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == tag;
}

const GumboVector& Children(const GumboNode& node) {
  return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

const GumboNode& Child(const GumboNode& node, unsigned i) {
  return *static_cast<const GumboNode*>(Children(node).data[i]);
}

bool HasClass(const GumboNode& node, std::string_view name) {
  if (node.type != GUMBO_NODE_ELEMENT) return false;
  const GumboAttribute* attr = gumbo_get_attribute(&node.v.element.attributes, "class");
  if (attr == nullptr) return false;
  std::string_view classes = attr->value;
  while (!classes.empty()) {
    const size_t start = classes.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) break;
    classes.remove_prefix(start);
    const size_t end = std::min(classes.find_first_of(" \t\n\r\f"), classes.size());
    if (text::EqualsIgnoreCase(classes.substr(0, end), name)) return true;
    classes.remove_prefix(end);
  }
  return false;
}

long Span(const GumboNode& cell, const char* which) {
  const GumboAttribute* attr = gumbo_get_attribute(&cell.v.element.attributes, which);
  if (attr == nullptr) return 1;
  const long n = std::strtol(attr->value, nullptr, 10);
  return std::clamp(n, 1L, kMaxSpan);
}

// The first element in document order (below `from`) that `match` takes; the walk keeps its
// own stack, so a tree of any depth is searched.
template <typename Match>
const GumboNode* Find(const GumboNode& from, Match match) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack = {{&from, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == Children(*node).length) {
      stack.pop_back();
      continue;
    }
    const GumboNode& child = Child(*node, next++);
    if (child.type != GUMBO_NODE_ELEMENT) continue;
    if (match(child)) return &child;
    stack.emplace_back(&child, 0);
  }
  return nullptr;
}

// Blanks, line breaks and no-break spaces as one blank, none at the ends.
std::string Collapse(std::string_view s) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool nbsp = s.substr(i, 2) == "\xC2\xA0";
    if (nbsp || s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) {
      blank = !out.empty();
      i += nbsp ? 1 : 0;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += s[i];
  }
  return out;
}

bool IsStrike(const GumboNode& node) {
  return IsElement(node, GUMBO_TAG_S) || IsElement(node, GUMBO_TAG_STRIKE) ||
         IsElement(node, GUMBO_TAG_DEL);
}

bool SeparatesText(const GumboNode& node) {
  static constexpr GumboTag kTags[] = {GUMBO_TAG_P,  GUMBO_TAG_DIV, GUMBO_TAG_LI,
                                       GUMBO_TAG_TR, GUMBO_TAG_TD,  GUMBO_TAG_TH};
  return IsStrike(node) || std::any_of(std::begin(kTags), std::end(kTags),
                                       [&](GumboTag tag) { return IsElement(node, tag); });
}

// The text below an element: struck-out text (s, strike, del) apart from the rest, so that a
// replaced value reads "old → new" and never runs into the new one; <br> as a blank.
std::string CellText(const GumboNode& cell) {
  std::string kept, struck;
  std::vector<std::pair<const GumboNode*, unsigned>> stack = {{&cell, 0}};
  size_t strikes = 0;  // of the elements on the stack
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == Children(*node).length) {
      strikes -= IsStrike(*node) ? 1 : 0;
      stack.pop_back();
      continue;
    }
    const GumboNode& child = Child(*node, next++);
    std::string& to = strikes > 0 ? struck : kept;
    if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE ||
        child.type == GUMBO_NODE_CDATA) {
      to += child.v.text.text;
    } else if (IsElement(child, GUMBO_TAG_BR)) {
      to += ' ';
    } else if (child.type == GUMBO_NODE_ELEMENT) {
      strikes += IsStrike(child) ? 1 : 0;
      // Two struck values, or two blocks, stay apart; <b>9</b>c stays "9c".
      if (SeparatesText(child)) (strikes > 0 ? struck : kept) += ' ';
      stack.emplace_back(&child, 0);
    }
  }
  std::string text = Collapse(kept);
  const std::string old = Collapse(struck);
  if (old.empty()) return text;
  return text.empty() ? old + " \xE2\x86\x92" : old + " \xE2\x86\x92 " + text;
}

struct Cell {
  std::string text;
  long colspan = 1;
  long rowspan = 1;
  bool group = false;
};

struct Row {
  bool heading = false;  // every cell a th
  std::vector<Cell> cells;
};

Row ReadRow(const GumboNode& tr) {
  Row row;
  row.heading = true;
  for (unsigned i = 0; i < Children(tr).length; ++i) {
    const GumboNode& cell = Child(tr, i);
    const bool th = IsElement(cell, GUMBO_TAG_TH);
    if (!th && !IsElement(cell, GUMBO_TAG_TD)) continue;
    row.heading = row.heading && th;
    row.cells.push_back({CellText(cell), Span(cell, "colspan"), Span(cell, "rowspan"),
                         HasClass(cell, "inline_header")});
  }
  row.heading = row.heading && !row.cells.empty();
  return row;
}

// The rows of a table, those of its tbody, thead and tfoot sections included, not those of a
// table inside one of its cells.
std::vector<Row> ReadRows(const GumboNode& table) {
  std::vector<Row> rows;
  for (unsigned i = 0; i < Children(table).length; ++i) {
    const GumboNode& child = Child(table, i);
    if (IsElement(child, GUMBO_TAG_TR)) rows.push_back(ReadRow(child));
    if (IsElement(child, GUMBO_TAG_TBODY) || IsElement(child, GUMBO_TAG_THEAD) ||
        IsElement(child, GUMBO_TAG_TFOOT)) {
      for (unsigned k = 0; k < Children(child).length; ++k) {
        if (IsElement(Child(child, k), GUMBO_TAG_TR)) rows.push_back(ReadRow(Child(child, k)));
      }
    }
  }
  return rows;
}

// Joins the texts of a column top to bottom: a word broken with a hyphen without it ("Ver-" and
// "treter"), others with a blank ("statt" and "Fach").
void JoinHeading(std::string& heading, std::string_view piece) {
  if (piece.empty()) return;
  if (heading.size() >= 2 && heading.back() == '-' && heading[heading.size() - 2] != ' ') {
    heading.pop_back();
  } else if (!heading.empty()) {
    heading += ' ';
  }
  heading += piece;
}

// The headings of the leading rows of th cells, placed column by column as their spans lay
// them out.
std::vector<std::string> JoinHeadings(const std::vector<Row>& rows, size_t count) {
  std::vector<std::string> headings;
  std::vector<size_t> busyUntil;  // the first heading row a column is free again
  for (size_t r = 0; r < count; ++r) {
    size_t col = 0;
    for (const Cell& cell : rows[r].cells) {
      while (col < busyUntil.size() && busyUntil[col] > r) ++col;
      for (long k = 0; k < cell.colspan && col < kMaxColumns; ++k, ++col) {
        if (col >= headings.size()) headings.resize(col + 1), busyUntil.resize(col + 1);
        JoinHeading(headings[col], cell.text);
        busyUntil[col] = r + static_cast<size_t>(cell.rowspan);
      }
    }
  }
  return headings;
}

bool SaysNoEntries(const Row& row) {
  return row.cells.size() == 1 && text::StartsWithIgnoreCase(row.cells[0].text, "Keine Vertretung");
}

error::Error TooManyCells(std::string_view name, size_t row, size_t cells, size_t headings) {
  return error::Error(text::EscapeUnprintable(name) + ": row " + std::to_string(row) +
                      " of the table has " + std::to_string(cells) + " cells, but there are " +
                      std::to_string(headings) + " headings");
}

// The rows below the headings as the page's rows; a row of headings further down (a repeated
// heading) and empty rows are left out.
error::Result<std::vector<PageRow>> BodyRows(std::string_view name, const std::vector<Row>& rows,
                                             size_t first, size_t headings) {
  std::vector<PageRow> out;
  for (size_t r = first; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.heading || SaysNoEntries(row)) continue;
    if (row.cells.size() == 1 && row.cells[0].group) {
      out.push_back({true, {row.cells[0].text}});
      continue;
    }
    size_t width = 0;
    for (const Cell& cell : row.cells) width += static_cast<size_t>(cell.colspan);
    if (width > headings) return TooManyCells(name, r + 1, width, headings);
    PageRow page;
    for (const Cell& cell : row.cells) {
      page.cells.push_back(cell.text);
      page.cells.resize(page.cells.size() + static_cast<size_t>(cell.colspan) - 1);
    }
    if (std::all_of(page.cells.begin(), page.cells.end(), [](auto& c) { return c.empty(); })) {
      continue;
    }
    out.push_back(std::move(page));
  }
  return out;
}

// The lines of the news table: a row's cells that hold text, joined with ": " (a heading cell
// beside its text, "Abwesende Lehrer: Mül (1-4), Sch"); its rows of headings are left out.
std::vector<std::string> NewsLines(const GumboNode& table) {
  std::vector<std::string> lines;
  for (const Row& row : ReadRows(table)) {
    if (row.heading) continue;
    std::string line;
    for (const Cell& cell : row.cells) {
      if (cell.text.empty()) continue;
      line += (line.empty() ? "" : ": ") + cell.text;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

error::Error TooDeep(std::string_view name) {
  return error::Error(text::EscapeUnprintable(name) + ": its elements nest more than " +
                      std::to_string(kMaxNesting) +
                      " levels deep (end tags left out count as open)");
}

error::Error BadTitle(std::string_view name, std::string_view title) {
  return error::Error(text::EscapeUnprintable(name) + ": the title " + text::Quote(title) +
                      " does not begin with a date (d.m.yyyy)");
}

}  // namespace

error::Result<std::optional<Page>> ReadPage(std::string_view name, std::string_view html) {
  if (NestingBound(html, kMaxNesting) > kMaxNesting) return TooDeep(name);
  const html::GumboDocument document(html);
  const auto& root = *static_cast<const GumboNode*>(document.Root());
  const GumboNode* title = Find(root, [](const GumboNode& n) {
    return IsElement(n, GUMBO_TAG_DIV) && HasClass(n, "mon_title");
  });
  if (title == nullptr) return std::optional<Page>();
  const std::string titleText = CellText(*title);
  Page page;
  const auto date = ParseTitleDate(titleText);
  if (!date) return BadTitle(name, titleText);
  page.date = *date;
  const GumboNode* news = Find(root, [](const GumboNode& n) {
    return IsElement(n, GUMBO_TAG_TABLE) && HasClass(n, "info");
  });
  if (news != nullptr) page.news = NewsLines(*news);
  const GumboNode* table = Find(root, [](const GumboNode& n) {
    return IsElement(n, GUMBO_TAG_TABLE) && HasClass(n, "mon_list");
  });
  if (table == nullptr) return std::optional<Page>(std::move(page));
  const std::vector<Row> rows = ReadRows(*table);
  size_t headingRows = 0;
  while (headingRows < rows.size() && rows[headingRows].heading) ++headingRows;
  page.headings = JoinHeadings(rows, headingRows);
  auto body = BodyRows(name, rows, headingRows, page.headings.size());
  if (!body) return body.error();
  page.rows = std::move(*body);
  return std::optional<Page>(std::move(page));
}

}  // namespace import
