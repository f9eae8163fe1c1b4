#include "run/delivery.h"

namespace run {

event::MessageContent RetiredContent(std::string_view msgType) {
  return {std::string(msgType), std::string(kRetiredBody), "", ""};
}

std::vector<Action> DecideDelivery(const DayMessage& day,
                                   std::span<const event::MessageContent> parts) {
  std::vector<Action> actions;
  if (parts.empty()) return actions;
  // The parts beyond the plan go first: the history is read back from the newest mark, whose
  // count says how many parts to look for, so a part beyond it must not outlive a failed run.
  const event::MessageContent retired = RetiredContent(parts.front().msgType);
  for (const auto& [number, posted] : day) {
    if (static_cast<size_t>(number) <= parts.size() || posted.latest == retired) continue;
    actions.push_back({Action::Kind::kWithdraw, number, posted.eventId});
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const auto posted = day.find(number);
    if (posted == day.end()) {
      actions.push_back({Action::Kind::kPost, number, ""});
    } else if (!(posted->second.latest == parts[i])) {
      actions.push_back({Action::Kind::kEdit, number, posted->second.eventId});
    }
  }
  return actions;
}

}  // namespace run
