/*
 * Keeps an in-memory event log that is never shortened: posts and edits append events, and a
 * redaction only replaces content. Each override goes through Request first, which records the
 * line and takes the next queued outcome for the verb, so a failed request is written down but
 * leaves the events as they were. Reading feeds the log to a DayMessageReader, newest event first,
 * then hands it the originals it still asks for.
 */
#include "roomfake/fake_room.h"

#include <algorithm>

#include "event/edit.h"

namespace run {
namespace {

std::string MarkText(const event::DayMark& mark) {
  return std::to_string(mark.part) + "/" + std::to_string(mark.parts);
}

}  // namespace

std::string FakeRoom::Add(std::string contentJson, std::string_view sender) {
  // IDs stay unique because events are never erased: with two events held, redacted or not, the
  // next is "$3".
  std::string id = "$" + std::to_string(events_.size() + 1);
  events_.push_back(
      {id, std::string(sender), std::string(matrix::kMessageEventType), std::move(contentJson)});
  return id;
}

void FakeRoom::RedactByModerator(std::string_view eventId) {
  for (matrix::TimelineEvent& e : events_) {
    if (e.eventId == eventId) e.contentJson = "{}";
  }
}

void FakeRoom::Fail(std::string_view verb, error::Error err, int skip) {
  auto& queued = failures_[std::string(verb)];
  // Each nullopt lets one request succeed: a skip of 2 queues two of them and then the error, so
  // the third request fails. A further call for the same verb queues behind what is still waiting,
  // and skip must not be negative.
  queued.insert(queued.end(), static_cast<size_t>(skip), std::nullopt);
  queued.push_back(std::move(err));
}

DayMessage FakeRoom::Shown(std::string_view date) const {
  DayMessageReader reader{std::string(date), std::string(kBot)};
  for (auto e = events_.rbegin(); e != events_.rend(); ++e) {
    if (!reader.Take(*e)) break;
  }
  // The originals beyond the events read, as the run fetches them one by one.
  for (const std::string& id : reader.Unconfirmed()) {
    const auto original =
        std::find_if(events_.begin(), events_.end(),
                     [&](const matrix::TimelineEvent& e) { return e.eventId == id; });
    // The pointer is null when no event has this ID.
    reader.Confirm(id, original != events_.end() ? &*original : nullptr);
  }
  return reader.Found();
}

error::Result<void> FakeRoom::Request(std::string_view verb, std::string line) {
  requests_.push_back(std::move(line));
  auto queued = failures_.find(verb);
  if (queued == failures_.end() || queued->second.empty()) return {};
  // Taking the outcome off the queue makes an error fail one request only; a retry meets the next
  // outcome, or succeeds once the queue is empty.
  std::optional<error::Error> err = std::move(queued->second.front());
  queued->second.pop_front();
  if (!err) return {};
  return std::move(*err);
}

error::Result<DayMessage> FakeRoom::ReadDay(std::string_view date) {
  if (auto asked = Request("read", "read"); !asked) return std::move(asked.error());
  return Shown(date);
}

error::Result<void> FakeRoom::Post(const event::MessageContent& content,
                                   const event::DayMark& mark) {
  if (auto asked = Request("post", "post " + MarkText(mark)); !asked) return asked;
  Add(event::MarkedJson(content, mark));
  return {};
}

error::Result<void> FakeRoom::Edit(const event::MessageContent& content, const event::DayMark& mark,
                                   std::string_view originalId) {
  auto asked = Request("edit", "edit " + std::string(originalId) + " " + MarkText(mark));
  if (!asked) return asked;
  Add(event::EditJson(content, mark, originalId));
  return {};
}

error::Result<void> FakeRoom::Redact(std::string_view eventId, std::string_view /*reason*/) {
  if (auto asked = Request("redact", "redact " + std::string(eventId)); !asked) return asked;
  RedactByModerator(eventId);
  return {};
}

}  // namespace run
