/*
 * Brings a room's message of the day in line with the plan's parts while changing as little as it
 * can. DeliverInPlace reads the day, takes the list of actions from DecideDelivery and hands them
 * one by one to a Delivery, which sends the requests and falls back to another one when the room
 * refuses. Both write into the same Delivered: lines to say, changes the room took, and the
 * failure that ended the work. The first error that is no refusal stops the loop, and the changes
 * made until then stay in the room.
 */
#include "run/in_place.h"

#include <string>

namespace run {
namespace {

// Goes with a redaction; when that is refused, the edit in its place shows RetiredContent instead.
constexpr std::string_view kWithdrawReason = "gehört nicht mehr zum Vertretungsplan";

std::string PartName(int number, int parts) {
  return "message " + std::to_string(number) + " of " + std::to_string(parts);
}

// The line that says how far a delivery came: the changes the room took of those decided.
std::string ChangesMadeText(size_t made, size_t decided) {
  return std::to_string(made) + " of " + std::to_string(decided) +
         " changes to the day's message were made before the failure";
}

// Holds references and views only, so the room, the date, the parts and the result must all
// outlive it.
class Delivery {
 public:
  Delivery(Room& room, std::string_view date, std::span<const event::MessageContent> parts,
           Delivered& out)
      : room_(room), date_(date), parts_(parts), out_(out) {}

  // Carries out one action and records it once the room has taken it. A refused edit that is then
  // posted is recorded as kPost, so DoneText says "posted" for it.
  error::Result<void> Make(const Action& action) {
    const int parts = static_cast<int>(parts_.size());
    switch (action.kind) {
      case Action::Kind::kPost:
        return Post(action.part);
      case Action::Kind::kEdit: {
        // Part numbers start at 1: part 2 of 3 is parts_[1].
        const event::MessageContent& content = parts_[static_cast<size_t>(action.part - 1)];
        auto sent = room_.Edit(content, Mark(action.part), action.originalId);
        if (sent) return Took(Action::Kind::kEdit, action.part);
        // Another error, such as a 429 or a 401, says nothing against the edit itself. Posting on
        // it could leave the old message beside a new one, so the delivery ends and a later run
        // can try the edit again.
        if (!error::IsRefusal(sent.error())) return sent;
        out_.lines.push_back("the edit of " + PartName(action.part, parts) +
                             " was refused, it goes as a new message: " + sent.error().text);
        return Post(action.part);
      }
      case Action::Kind::kWithdraw:
        return Withdraw(action);
    }
    return {};
  }

 private:
  error::Result<void> Post(int part) {
    auto sent = room_.Post(parts_[static_cast<size_t>(part - 1)], Mark(part));
    if (!sent) return sent;
    return Took(Action::Kind::kPost, part);
  }

  // Both ways out count as kWithdraw; that the part was edited and not redacted shows only in the
  // line added here.
  error::Result<void> Withdraw(const Action& action) {
    auto redacted = room_.Redact(action.originalId, kWithdrawReason);
    if (redacted) return Took(Action::Kind::kWithdraw, action.part);
    if (!error::IsRefusal(redacted.error())) return redacted;
    out_.lines.push_back("the redaction of message " + std::to_string(action.part) +
                         " was refused, it is edited to say it is no longer part of the plan: " +
                         redacted.error().text);
    // A retired part counts only itself: it belongs to no plan.
    auto sent = room_.Edit(RetiredContent(parts_.front().msgType),
                           {std::string(date_), action.part, action.part}, action.originalId);
    if (!sent) return sent;
    return Took(Action::Kind::kWithdraw, action.part);
  }

  // Called after success only, so the size of done is the number of changes the room took. The
  // count is that of the current plan: withdrawing part 3 under a plan of one part records
  // {kWithdraw, 3, 1}.
  error::Result<void> Took(Action::Kind kind, int part) {
    out_.done.push_back({kind, part, static_cast<int>(parts_.size())});
    return {};
  }

  event::DayMark Mark(int part) const {
    return {std::string(date_), part, static_cast<int>(parts_.size())};
  }

  Room& room_;
  std::string_view date_;
  std::span<const event::MessageContent> parts_;
  Delivered& out_;
};

}  // namespace

std::string PartialDeliveryText(size_t sent, size_t total) {
  return std::to_string(sent) + " of " + std::to_string(total) +
         " messages were sent before the failure";
}

Delivered DeliverInPlace(Room& room, std::string_view date,
                         std::span<const event::MessageContent> parts,
                         const std::optional<event::MessageContent>& noEntries) {
  Delivered out;
  auto day = room.ReadDay(date);
  if (!day) {
    // Only a refused read lets the plan go on; after any other error nothing is written, as the
    // room may already hold the message.
    if (!error::IsRefusal(day.error())) {
      out.failure = std::move(day.error());
      return out;
    }
    out.lines.push_back("the room's history cannot be read, the plan goes as a new message: " +
                        day.error().text);
    // An empty day stands in for the unread one, so the parts are decided as for a room without a
    // message, and noEntries stays unused below.
    day = DayMessage{};
  } else if (day->empty() && !parts.empty()) {
    out.lines.push_back("no message of " + std::string(date) +
                        " in the room, the plan goes as a new message");
  }
  // Entries that are gone must not go on showing: the message says there are none.
  if (parts.empty() && !day->empty() && noEntries) parts = {&*noEntries, 1};
  // All changes are decided before the first is made. A day of A, B, C and a plan of X give three:
  // withdraw 2, withdraw 3, edit 1.
  const std::vector<Action> actions = DecideDelivery(*day, parts);
  Delivery delivery(room, date, parts, out);
  for (const Action& action : actions) {
    if (auto made = delivery.Make(action); !made) {
      // The changes before it are in the room; a caller that retries must know of them.
      if (!out.done.empty()) out.lines.push_back(ChangesMadeText(out.done.size(), actions.size()));
      out.failure = std::move(made.error());
      return out;
    }
  }
  return out;
}

// A withdrawn part is named without a total, since its number can lie beyond the plan: "message 3
// withdrawn" under a plan of one part. No changes give an empty text.
std::string DoneText(std::span<const Done> done) {
  std::string text;
  for (const Done& d : done) {
    if (!text.empty()) text += ", ";
    switch (d.kind) {
      case Action::Kind::kPost:
        text += PartName(d.part, d.parts) + " posted";
        break;
      case Action::Kind::kEdit:
        text += PartName(d.part, d.parts) + " edited";
        break;
      case Action::Kind::kWithdraw:
        text += "message " + std::to_string(d.part) + " withdrawn";
        break;
    }
  }
  return text;
}

}  // namespace run
