// Decoding one payload of 128 KiB, about the most a single command-line argument carries on
// Linux: the whole step, and its base64 and grammar-check stages alone.
#include <benchmark/benchmark.h>

#include <string>

#include "json/syntax.h"
#include "plan/decode.h"
#include "plan/entry.h"
#include "text/base64.h"

namespace {

constexpr size_t kPayloadSize = 128 * 1024;

// A plan of ordinary entries, German text and an escape here and there, padded with blanks so
// that its base64 is exactly kPayloadSize bytes long.
std::string PlanJson() {
  const size_t jsonSize = kPayloadSize / 4 * 3;
  std::string json = "[";
  for (int i = 0; json.size() < jsonSize - 400; ++i) {
    if (i > 0) json += ',';
    json += "{\"hour\":\"" + std::to_string(i % 10 + 1) + "\",\"class\":\"" +
            std::to_string(i % 13 + 5) +
            "b\",\"representative\":\"Frau M\xc3\xbcller\","
            "\"teacher\":\"Herr Gro\xc3\x9f\",\"subject\":\"Mathe\",\"room\":\"B" +
            std::to_string(100 + i % 50) +
            "\",\"note\":\"Aufgaben \\\"S. 42\\\" bearbeiten \\u2013 Raum\\u00e4nderung\"}";
  }
  json.append(jsonSize - 1 - json.size(), ' ');
  json += ']';
  return json;
}

void BM_Decode(benchmark::State& state) {
  const std::string payload = text::Base64Encode(PlanJson());
  size_t records = 0;
  for (auto _ : state) {
    auto list = plan::Decode(payload);
    if (!list) {
      state.SkipWithError(list.error().text.c_str());
      break;
    }
    records = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_Decode);

void BM_Base64Decode(benchmark::State& state) {
  const std::string payload = text::Base64Encode(PlanJson());
  for (auto _ : state) {
    auto text = text::Base64Decode(payload);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_Base64Decode);

void BM_CheckSyntax(benchmark::State& state) {
  const std::string json = PlanJson();
  for (auto _ : state) {
    auto err = json::CheckSyntax(json);
    benchmark::DoNotOptimize(err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_CheckSyntax);

}  // namespace
