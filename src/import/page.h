#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "import/date.h"

namespace import {

// A row below the headings: the texts of its cells, or, for a row of its own above a group of
// entries (the class, or the teacher in the teachers' version), that row's one text.
struct PageRow {
  bool group = false;
  std::vector<std::string> cells;

  friend bool operator==(const PageRow&, const PageRow&) = default;
};

// One page of the export: the date its title begins with, the column headings (rows of
// headings joined column by column), the rows below them, and the lines of the day's news
// (table class="info", "Nachrichten zum Tag").
struct Page {
  Date date;
  std::vector<std::string> headings;
  std::vector<PageRow> rows;
  std::vector<std::string> news;
};

// Reads one page of UTF-8 HTML; nothing when it has no title (div class="mon_title"). A cell's
// struck-out text stands before the new one as "old → new". `name` is the file's, for errors.
error::Result<std::optional<Page>> ReadPage(std::string_view name, std::string_view html);

}  // namespace import
