// Cost of steps 9 and 10 of a run (composition, render step with the plain-text conversion, JSON
// form) next to gumbo's parse alone of the same HTML, for plans of 1, 10 and 100 entries and for
// the largest plan two command-line arguments can carry.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "event/plain_text.h"
#include "event/render.h"
#include "json/writer.h"
#include "plan/compose.h"
#include "plan/entry.h"
#include "testsupport/entries.h"

namespace {

// Linux caps one argument at 128 KiB; base64 carries 3 bytes in 4, so a day's JSON array is
// at most 96 KiB.
constexpr std::size_t kMaxArgumentBytes = std::size_t{128} * 1024;
constexpr std::size_t kMaxJsonBytes = kMaxArgumentBytes / 4 * 3;

// Plan sizes: entries today; kMaxPlan fills both days to the argument limit.
constexpr std::int64_t kMaxPlan = -1;
constexpr std::int64_t kMaxPlanEscaped = -2;  // the same, notes made of characters HTML escapes

plan::Entry TypicalEntry(int i) {
  return {std::to_string(1 + i % 8),
          std::to_string(5 + i % 8) + "b",
          "TZ",
          "RW",
          "Mathe",
          "B" + std::to_string(10 + i % 30),
          i % 3 == 0 ? "Aufgaben im Buch S. 42" : ""};
}

plan::Entry EscapedEntry(int) {
  return {"3", "7b", "TZ", "RW", "Mathe", "B12", "<&>\"'<&>\"'<&>\"'<&>\"'<&>\"'"};
}

// The entry as it travels in the payload: one JSON object with the seven keys.
std::size_t JsonSize(const plan::Entry& r) { return testsupport::EntryJson(r).size(); }

plan::Entries FullDay(plan::Entry (*make)(int)) {
  plan::Entries day;
  std::size_t bytes = 2;  // [ ]
  for (int i = 0;; ++i) {
    plan::Entry r = make(i);
    const std::size_t more = JsonSize(r) + (day.empty() ? 0 : 1);
    if (bytes + more > kMaxJsonBytes) break;
    bytes += more;
    day.push_back(std::move(r));
  }
  return day;
}

struct Plan {
  plan::Entries today, nextDay;
};

Plan MakePlan(std::int64_t size) {
  if (size == kMaxPlan) return {FullDay(TypicalEntry), FullDay(TypicalEntry)};
  if (size == kMaxPlanEscaped) return {FullDay(EscapedEntry), FullDay(EscapedEntry)};
  Plan plan;
  for (int i = 0; i < size; ++i) plan.today.push_back(TypicalEntry(i));
  return plan;
}

void Label(benchmark::State& state, const Plan& plan, std::size_t htmlBytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(htmlBytes));
  state.counters["entries"] = static_cast<double>(plan.today.size() + plan.nextDay.size());
  state.counters["html_bytes"] = static_cast<double>(htmlBytes);
}

// Steps 9 and 10 as the run does them; bytes/s counts the message HTML.
void BM_ComposeRenderJson(benchmark::State& state, std::int64_t size) {
  const Plan plan = MakePlan(size);
  std::size_t htmlBytes = 0;
  for (auto _ : state) {
    const std::string msg = plan::Compose(plan.today, plan.nextDay);
    const event::MessageContent botmsg = event::Render(msg);
    std::string body = event::ToJson(botmsg);
    benchmark::DoNotOptimize(body);
    htmlBytes = msg.size();
  }
  Label(state, plan, htmlBytes);
}

// Gumbo's parse (and release) alone of the same HTML, with the library's default options.
void BM_GumboParseOnly(benchmark::State& state, std::int64_t size) {
  const Plan plan = MakePlan(size);
  const std::string msg = plan::Compose(plan.today, plan.nextDay);
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, msg.data(), msg.size());
    benchmark::DoNotOptimize(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  Label(state, plan, msg.size());
}

// The parts on their own, to see where the time goes.
void BM_ComposeOnly(benchmark::State& state, std::int64_t size) {
  const Plan plan = MakePlan(size);
  std::size_t htmlBytes = 0;
  for (auto _ : state) {
    std::string msg = plan::Compose(plan.today, plan.nextDay);
    htmlBytes = msg.size();
    benchmark::DoNotOptimize(msg);
  }
  Label(state, plan, htmlBytes);
}

void BM_HtmlToPlain(benchmark::State& state, std::int64_t size) {
  const Plan plan = MakePlan(size);
  const std::string msg = plan::Compose(plan.today, plan.nextDay);
  for (auto _ : state) {
    std::string plain = event::HtmlToPlain(msg);
    benchmark::DoNotOptimize(plain);
  }
  Label(state, plan, msg.size());
}

void BM_ToJsonOnly(benchmark::State& state, std::int64_t size) {
  const Plan plan = MakePlan(size);
  const std::string msg = plan::Compose(plan.today, plan.nextDay);
  const event::MessageContent botmsg = event::Render(msg);
  for (auto _ : state) {
    std::string body = event::ToJson(botmsg);
    benchmark::DoNotOptimize(body);
  }
  Label(state, plan, msg.size());
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    std::int64_t size;
  } plans[] = {{"1_entry", 1},
               {"10_entries", 10},
               {"100_entries", 100},
               {"max_plan", kMaxPlan},
               {"max_plan_escaped", kMaxPlanEscaped}};
  const struct {
    const char* name;
    void (*run)(benchmark::State&, std::int64_t);
  } benchmarks[] = {{"ComposeRenderJson", BM_ComposeRenderJson},
                    {"GumboParseOnly", BM_GumboParseOnly},
                    {"ComposeOnly", BM_ComposeOnly},
                    {"HtmlToPlain", BM_HtmlToPlain},
                    {"ToJsonOnly", BM_ToJsonOnly}};
  for (const auto& plan : plans) {
    for (const auto& b : benchmarks) {
      benchmark::RegisterBenchmark((std::string(b.name) + "/" + plan.name).c_str(), b.run,
                                   plan.size);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
