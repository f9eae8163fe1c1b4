/*
 * Brings the plan to a number of rooms one after another, telling progress through say and
 * gathering failures into one error at the end. A room that fails does not keep the later ones
 * from their turn. The alert is tried only after the room's day message went through.
 */
#include "run/fan_out.h"

#include "run/alert_history.h"
#include "run/in_place.h"

namespace run {
namespace {

// What one room's delivery says once it went through.
std::string DeliveredText(const RoomPlan& plan, const Delivered& delivered) {
  // An empty label stands for the whole plan's room, whose lines carry no prefix.
  if (plan.label.empty()) {
    if (delivered.done.empty()) return "the plan in the room is up to date, nothing is sent";
    return DoneText(delivered.done);
  }
  return plan.label + ": " + (delivered.done.empty() ? "up to date" : DoneText(delivered.done));
}

}  // namespace

std::string RoomName(const RoomPlan& plan, std::string_view wholePlanRoomId) {
  if (!plan.label.empty()) return plan.label;
  return "the whole plan's room (" + std::string(wholePlanRoomId) + ")";
}

error::Result<void> DeliverToRooms(size_t count, const std::function<RoomPlan(size_t)>& planOf,
                                   std::string_view date, std::string_view wholePlanRoomId,
                                   const std::function<void(const std::string&)>& say) {
  std::string failed;
  size_t failures = 0;
  for (size_t i = 0; i < count; ++i) {
    const RoomPlan plan = planOf(i);
    const std::string prefix = plan.label.empty() ? "" : plan.label + ": ";
    for (const std::string& line : plan.lines) say(prefix + line);
    Delivered delivered;
    // With unplanned set, plan.room is not used, neither here nor for the alert.
    if (plan.unplanned) {
      delivered.failure = plan.unplanned;
    } else {
      delivered = DeliverInPlace(*plan.room, date, plan.parts, plan.noEntries);
    }
    for (const std::string& line : delivered.lines) say(prefix + line);
    if (!delivered.failure) {
      say(DeliveredText(plan, delivered));
      auto alerted = plan.room->AlertIfDue();
      if (alerted) {
        if (*alerted) say(prefix + std::string(kAlertSentText));
        continue;
      }
      // A failed alert counts the room as failed, even though its delivery was already told as
      // done.
      delivered.failure = std::move(alerted.error());
    }
    // The unlabelled room says nothing here; its failure shows only in the returned error.
    if (!plan.label.empty()) say(prefix + "failed: " + delivered.failure->text);
    failed += (failed.empty() ? "" : "; ") + RoomName(plan, wholePlanRoomId) + ": " +
              delivered.failure->text;
    ++failures;
  }
  if (failures == 0) return {};
  // Two failures among three rooms begin with "2 of 3 rooms failed: ", then each room's name and
  // reason, separated by semicolons.
  return error::Error(std::to_string(failures) + " of " + std::to_string(count) +
                      " rooms failed: " + failed);
}

}  // namespace run
