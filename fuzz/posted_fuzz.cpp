// Reading back a message content from the room on arbitrary text: never a crash, and a mark is
// only taken whole (a date, a part and a count of at least 1). The members of our own namespace
// are kept by their keys with their JSON text, at the top and in the new content apart, never the
// mark's. Written again as an edit of the content read, with those members as its extras, the
// content reads back as the same message, mark and members.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "event/edit.h"
#include "event/render.h"
#include "json/cursor.h"

namespace {

using Own = std::map<std::string, std::string, std::less<>>;

void CheckMark(const std::optional<event::DayMark>& mark) {
  if (mark && (mark->date.empty() || mark->part < 1 || mark->parts < 1)) std::abort();
}

void CheckOwn(const Own& own) {
  for (const auto& [key, json] : own) {
    if (!key.starts_with(event::kOwnPrefix) || key == event::kDayMarkKey) std::abort();
    if (!json::Parse(json).has_value()) std::abort();
  }
}

// The edit of the new content read (or the top's, when it has none) with its mark and members.
void CheckWrittenAgain(const event::PostedContent& posted) {
  const bool inner = posted.newMark.has_value();
  const event::MessageContent& content = inner ? posted.newContent : posted.content;
  const std::optional<event::DayMark>& mark = inner ? posted.newMark : posted.mark;
  const Own& own = inner ? posted.newOwn : posted.own;
  if (!mark) return;
  std::vector<event::Member> members;
  for (const auto& [key, json] : own) members.push_back({key, json});
  const std::string edit = event::EditJson(content, *mark, "$e", {false, members});
  const event::PostedContent again = event::ReadPostedContent(edit);
  if (again.replaces != "$e" || again.newMark != mark || again.newOwn != own) std::abort();
  if (!(again.newContent == content) || !again.own.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const event::PostedContent posted = event::ReadPostedContent(text);
  CheckMark(posted.mark);
  CheckMark(posted.newMark);
  CheckOwn(posted.own);
  CheckOwn(posted.newOwn);
  CheckWrittenAgain(posted);
  return 0;
}
