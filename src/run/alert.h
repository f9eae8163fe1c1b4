#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "event/render.h"
#include "plan/entry.h"
#include "plan/record.h"

namespace run {

// The mark of a change alert, in its content: the local date it was sent on and the version of
// the entries it announces, so that a repeated run finds it and does not send it again.
inline constexpr std::string_view kAlertMarkKey = "org.ravelmoor.alert";

// The version of a room's entries of both days: 16 lower-case hex digits of a 64-bit FNV-1a hash
// of their DayEntriesJson. Equal entries have equal versions in every run.
std::string EntriesVersion(const plan::DayEntries& entries);

// Whether the local minute of the day (0-1439) is inside the hours, both ends included: an
// alert at 21:00 still goes with "06:00-21:00". Without hours, every minute is.
bool InsideHours(const std::optional<config::NotifyHours>& hours, int minuteOfDay);

// What the decision on a room's alert knows after its delivery.
struct AlertState {
  // The room held the day's message before this run: the first post of the day notifies by
  // itself and has no alert.
  bool dayMessageExisted = false;
  bool notifyChanges = false;
  std::optional<config::NotifyHours> hours;
  int minuteOfDay = 0;
  // What the readers were last told: the entries the parts showed at the newest alert of today,
  // or without one those of the originals.
  plan::DayEntries baseline;
  // The entries the room's day message shows now.
  plan::DayEntries now;
  // The version in the newest alert of today; nullopt when there is none.
  std::optional<std::string> newestAlertVersion;
  plan::FieldSet hidden;  // the room's hidden fields, never named in its alert
};

// Whether the room may get an alert at all, whatever its entries: its day message existed
// before the run, notify_changes is on and the minute is inside the hours.
bool AlertAllowed(const AlertState& state);

// An alert to send: its message and the version its mark carries.
struct Alert {
  event::MessageContent content;
  std::string version;
};

// Whether the room gets an alert and which: only when its day message existed before the run,
// notify_changes is on, the minute is inside the hours, the entries differ from the baseline as
// a reader tells entries apart (plan::Diff) and the newest alert does not announce the entries
// already. So a repeated run after an alert whose answer was lost sends nothing (its alert is
// newer than the edits), a run that edited but failed before its alert sends it on the repeat,
// and a change outside the hours is announced with the next one inside them.
std::optional<Alert> DecideAlert(const AlertState& state);

// The alert's content as JSON: the message, its mark {"date":...,"version":...} and
// "m.mentions": {}.
std::string AlertJson(const Alert& alert, std::string_view date);

// The mark of an alert read back from the JSON text of its kAlertMarkKey member; nullopt when it
// lacks its date or version.
struct AlertMark {
  std::string date;
  std::string version;

  friend bool operator==(const AlertMark&, const AlertMark&) = default;
};
std::optional<AlertMark> ReadAlertMark(std::string_view json);

}  // namespace run
