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

#include "event/edit.h"
#include "event/render.h"
#include "json/writer.h"
#include "plan/classes.h"
#include "plan/decode.h"
#include "plan/diff.h"
#include "plan/entry.h"
#include "plan/record.h"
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

// The plan's CPU for its class rooms in the edit mode, after the whole plan's: the largest
// ordinary plan handed to a room for each class of 5a to 10d (the plan names twelve of the 24),
// each room's entries picked,
// diffed against what its day message held (the same entries: the common run where nothing
// changed), split with the room's hidden fields, part lines and the entries' record, and each
// part's content written as an original with its extras. Layout 0 is the list, 1 the table.
void BM_ClassRoomsCpu(benchmark::State& state) {
  const Arguments args = MakeArguments(1);
  auto today = plan::Decode(args.today);
  auto nextDay = plan::Decode(args.nextDay);
  if (!today || !nextDay) {
    state.SkipWithError("the payload does not decode");
    return;
  }
  std::vector<std::vector<std::string>> rooms;
  for (int grade = 5; grade <= 10; ++grade) {
    for (const char letter : {'a', 'b', 'c', 'd'})
      rooms.push_back({std::to_string(grade) + letter});
  }
  plan::SplitOptions options;
  options.compose.hidden =
      *plan::FieldSet::FromKeys(std::vector<std::string>{"representative", "teacher"});
  options.compose.layout = state.range(0) == 0 ? plan::Layout::kList : plan::Layout::kTable;
  options.partLines = true;
  options.recordEntries = true;
  std::size_t parts = 0, bodyBytes = 0;
  for (auto _ : state) {
    parts = 0;
    bodyBytes = 0;
    for (const auto& classes : rooms) {
      const plan::Entries t = plan::EntriesForClasses(*today, classes);
      const plan::Entries n = plan::EntriesForClasses(*nextDay, classes);
      benchmark::DoNotOptimize(plan::Diff(t, t, options.compose.hidden));
      benchmark::DoNotOptimize(plan::Diff(n, n, options.compose.hidden));
      auto split = plan::SplitPlan(t, n, plan::kEditablePartBudget, options);
      if (!split) {
        state.SkipWithError(split.error().text.c_str());
        return;
      }
      for (std::size_t i = 0; i < split->size(); ++i) {
        const plan::Part& part = (*split)[i];
        const event::Member members[] = {{plan::kEntriesKey, part.entriesJson}};
        std::string body = event::MarkedJson(
            part.content, {"2026-12-21", static_cast<int>(i + 1), static_cast<int>(split->size())},
            {true, members});
        bodyBytes += body.size();
        benchmark::DoNotOptimize(body);
      }
      parts += split->size();
    }
  }
  state.counters["rooms"] = static_cast<double>(rooms.size());
  state.counters["messages"] = static_cast<double>(parts);
  state.counters["body_bytes"] = static_cast<double>(bodyBytes);
}
BENCHMARK(BM_ClassRoomsCpu)
    ->ArgName("layout")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
