/*
 * Decides whether a room is told that its plan changed, and writes and reads the mark that
 * remembers it. DecideAlert tests the simple conditions first, then compares the version of the
 * current entries with that of the newest alert, and only then diffs both days against the
 * baseline. The version it returns goes into the message through AlertJson, and ReadAlertMark gets
 * it back on a later run.
 */
#include "run/alert.h"

#include <cstdint>

#include "json/cursor.h"
#include "json/writer.h"
#include "plan/alert.h"
#include "plan/diff.h"

namespace run {

std::string EntriesVersion(const plan::DayEntries& entries) {
  const std::string json = plan::DayEntriesJson(entries.today, entries.nextDay);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : json) {
    // Without the cast, a byte from 0x80 up could be negative and would flip the upper bits of
    // hash as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the last digit backwards, so leading zeros stay: a hash of 0x1a gives fourteen
  // zeros and "1a".
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<size_t>(i)] = kHex[hash & 0xF];
  return out;
}

bool InsideHours(const std::optional<config::NotifyHours>& hours, int minuteOfDay) {
  if (!hours) return true;
  return hours->startMinute <= minuteOfDay && minuteOfDay <= hours->endMinute;
}

bool AlertAllowed(const AlertState& state) {
  return state.dayMessageExisted && state.notifyChanges &&
         InsideHours(state.hours, state.minuteOfDay);
}

std::optional<Alert> DecideAlert(const AlertState& state) {
  if (!AlertAllowed(state)) return std::nullopt;
  std::string version = EntriesVersion(state.now);
  // An unset newestAlertVersion equals no version, so the first alert of the day passes.
  if (state.newestAlertVersion == version) return std::nullopt;
  const plan::Changes today = plan::Diff(state.baseline.today, state.now.today, state.hidden);
  const plan::Changes nextDay = plan::Diff(state.baseline.nextDay, state.now.nextDay, state.hidden);
  auto content = plan::ComposeAlert(today, nextDay, state.hidden);
  if (!content) return std::nullopt;
  return Alert{std::move(*content), std::move(version)};
}

std::string AlertJson(const Alert& alert, std::string_view date) {
  const std::string mark =
      json::ObjectWriter().String("date", date).String("version", alert.version).Finish();
  const event::Member members[] = {{kAlertMarkKey, mark}};
  return event::ToJson(alert.content, {true, members});
}

std::optional<AlertMark> ReadAlertMark(std::string_view json) {
  auto parsed = json::Parse(json);
  if (!parsed || parsed->Peek() != json::Kind::kObject) return std::nullopt;
  json::Cursor& cursor = *parsed;
  AlertMark mark;
  cursor.EnterObject();
  std::string key;
  while (cursor.NextMember(key)) {
    std::string* field = key == "date" ? &mark.date : key == "version" ? &mark.version : nullptr;
    // A value of another kind is skipped: {"date":5,"version":"v"} leaves date empty, and the mark
    // is refused at the end.
    if (field != nullptr && cursor.Peek() == json::Kind::kString) {
      *field = cursor.ReadString();
    } else {
      cursor.Skip();
    }
  }
  if (mark.date.empty() || mark.version.empty()) return std::nullopt;
  return mark;
}

}  // namespace run
