// Reading back a message content from the room on arbitrary text: never a crash, and a mark is
// only taken whole (a date, a part and a count of at least 1).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "event/edit.h"

namespace {

void CheckMark(const std::optional<event::DayMark>& mark) {
  if (mark && (mark->date.empty() || mark->part < 1 || mark->parts < 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const event::PostedContent posted = event::ReadPostedContent(text);
  CheckMark(posted.mark);
  CheckMark(posted.newMark);
  return 0;
}
