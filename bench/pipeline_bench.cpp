// The CPU a run spends between start-up and the network: both arguments decoded, the lists put
// in their log form, the plan composed, rendered and split into messages, each message's JSON
// body written. Arguments as large as Linux lets one be (131071 bytes, the terminating NUL makes
// 128 KiB), for a plan of ordinary entries and for the plan with the most entries an argument
// can carry (empty objects), next to the ten entries a day of an ordinary run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "event/render.h"
#include "json/writer.h"
#include "plan/decode.h"
#include "plan/entry.h"
#include "plan/split.h"
#include "text/base64.h"

namespace {

constexpr std::size_t kMaxArgumentBytes = 128 * 1024 - 1;
// Base64 carries 3 bytes in 4; a padded text is a whole number of groups.
constexpr std::size_t kMaxJsonBytes = kMaxArgumentBytes / 4 * 3;

std::string EntryJson(int i) {
  static const char* const kNames[] = {"Frau M\xC3\xBCller", "Herr \xC3\x96zdemir",
                                       "Frau J\xC3\xA4ger", ""};
  static const char* const kNotes[] = {"Arbeitsbl\xC3\xA4tter liegen im Sekretariat",
                                       "Buch & Heft mitbringen, Test <Kapitel 4> entf\xC3\xA4llt",
                                       ""};
  return json::ObjectWriter()
      .String("hour", std::to_string(1 + i % 8))
      .String("class", std::to_string(5 + i % 6) + "abcd"[i % 4])
      .String("representative", kNames[i % 4])
      .String("teacher",
              "Herr Sch\xC3\xA4"
              "fer")
      .String("subject", "Mathematik")
      .String("room", "B" + std::to_string(10 + i % 30))
      .String("note", kNotes[i % 3])
      .Finish();
}

// A JSON array of entries as long as fits in maxBytes (or of count entries).
std::string Day(std::string (*entry)(int), std::size_t maxBytes, int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    const std::string e = entry(i);
    if (json.size() + e.size() + 2 > maxBytes) break;
    if (i > 0) json += ',';
    json += e;
  }
  json += ']';
  return json;
}

std::string EmptyEntry(int) { return "{}"; }

struct Arguments {
  std::string today, nextDay;
};

Arguments MakeArguments(std::int64_t kind) {
  switch (kind) {
    case 0:
      return {text::Base64Encode(Day(EntryJson, kMaxJsonBytes, 10)),
              text::Base64Encode(Day(EntryJson, kMaxJsonBytes, 10))};
    case 1:
      return {text::Base64Encode(Day(EntryJson, kMaxJsonBytes, 1 << 30)),
              text::Base64Encode(Day(EntryJson, kMaxJsonBytes, 1 << 30))};
    default:
      return {text::Base64Encode(Day(EmptyEntry, kMaxJsonBytes, 1 << 30)),
              text::Base64Encode(Day(EmptyEntry, kMaxJsonBytes, 1 << 30))};
  }
}

void BM_RunCpu(benchmark::State& state) {
  const Arguments args = MakeArguments(state.range(0));
  std::size_t entries = 0, messages = 0, bodyBytes = 0;
  for (auto _ : state) {
    auto today = plan::Decode(args.today);
    auto nextDay = plan::Decode(args.nextDay);
    if (!today || !nextDay) {
      state.SkipWithError("the payload does not decode");
      break;
    }
    std::string logged = plan::LogForm(*today) + plan::LogForm(*nextDay);
    benchmark::DoNotOptimize(logged);
    auto parts = plan::Split(*today, *nextDay);
    if (!parts) {
      state.SkipWithError(parts.error().text.c_str());
      break;
    }
    bodyBytes = 0;
    for (const event::MessageContent& part : *parts) {
      std::string body = event::ToJson(part);
      bodyBytes += body.size();
      benchmark::DoNotOptimize(body);
    }
    entries = today->size() + nextDay->size();
    messages = parts->size();
  }
  state.counters["argument_bytes"] = static_cast<double>(args.today.size());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["body_bytes"] = static_cast<double>(bodyBytes);
}
BENCHMARK(BM_RunCpu)
    ->ArgName("plan")  // 0: ten entries a day, 1: largest ordinary plan, 2: most entries
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
