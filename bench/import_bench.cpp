// Reading one export page (import::ReadPage): an ordinary page of the example export, and pages
// of nested div elements in one cell, the shape whose parse grows with the square of its depth.
// A page nested deeper than the import takes is refused before it is parsed, so its time is
// that of the check alone.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "import/encoding.h"
#include "import/nesting.h"
#include "import/page.h"

namespace {

std::string Nested(size_t depth) {
  std::string html =
      "<div class=\"mon_title\">21.12.2026 Montag</div><table class=\"mon_list\"><tr><th>Stunde"
      "</th></tr><tr><td>";
  for (size_t i = 0; i < depth; ++i) html += "<div>";
  html += "x";
  for (size_t i = 0; i < depth; ++i) html += "</div>";
  return html + "</td></tr></table>";
}

void ReadEach(benchmark::State& state, const std::string& html) {
  for (auto _ : state) {
    auto page = import::ReadPage("p.htm", html);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

void BM_ExamplePage(benchmark::State& state) {
  std::ifstream in(RAVELMOOR_IMPORT_TESTDATA "/class-column/subst_001.htm", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto html = import::PageToUtf8("subst_001.htm", bytes.str());
  if (!html) return state.SkipWithError(html.error().text.c_str());
  ReadEach(state, *html);
}
BENCHMARK(BM_ExamplePage);

void BM_NestedDivs(benchmark::State& state) {
  ReadEach(state, Nested(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_NestedDivs)
    ->Arg(100)
    ->Arg(240)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedDivs)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pages of 16 MiB, the most the import reads, nested just under the bound: each tag (or, below
// an open b, each character) makes the parse look down the whole stack.
std::string Filled(size_t depth, std::string_view head, std::string_view piece) {
  std::string html = "<div class=\"mon_title\">21.12.2026 Montag</div>";
  for (size_t i = 0; i < depth; ++i) html += "<div>";
  html += head;
  while (html.size() + piece.size() <= size_t{16} << 20) html += piece;
  return html;
}

constexpr size_t kDeep = import::kMaxNesting - 10;

void BM_SixteenMiB(benchmark::State& state, size_t depth, std::string_view head,
                   std::string_view piece) {
  ReadEach(state, Filled(depth, head, piece));
}
BENCHMARK_CAPTURE(BM_SixteenMiB, paragraphs, kDeep, "", "<p>x")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SixteenMiB, text_in_b, kDeep, "<b>", "x")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
constexpr std::string_view kTable = "<table class=mon_list><tr><th>Stunde</th></tr>";
BENCHMARK_CAPTURE(BM_SixteenMiB, table_rows, kDeep, kTable, "<tr><td>1</td></tr>")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The same rows at a page's usual depth, for comparison.
BENCHMARK_CAPTURE(BM_SixteenMiB, table_rows_shallow, 0, kTable, "<tr><td>1</td></tr>")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
