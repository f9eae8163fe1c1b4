// Throughput of the JSON string writer on message-like text.
#include <benchmark/benchmark.h>

#include <string>

#include "modules/json/writer.h"

namespace {

std::string MessageLikeText(std::size_t bytes) {
  const std::string piece =
      "<br>Hinweis: <b>Aufgaben im Buch S. 12 &amp; N\xC3\xA4"
      "chster</b>";
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

void BM_JsonAppendString(benchmark::State& state) {
  const std::string text = MessageLikeText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    json::AppendString(out, text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonAppendString)->Arg(1 << 10)->Arg(1 << 17);

}  // namespace

BENCHMARK_MAIN();
