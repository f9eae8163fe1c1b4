#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "event/render.h"

namespace event {

// What marks a message as a part of the day's message: the local date it was posted for and its
// place in the plan. It goes in the content of each original part, under kDayMarkKey, and in the
// new content of each edit; an edit itself never carries it at its top level, so that only
// originals are found by it.
struct DayMark {
  std::string date;  // YYYY-MM-DD
  int part = 0;      // counted from 1
  int parts = 0;

  friend bool operator==(const DayMark&, const DayMark&) = default;
};

inline constexpr std::string_view kOwnPrefix = "org.ravelmoor.";
inline constexpr std::string_view kDayMarkKey = "org.ravelmoor.day";

// The content of an original part: the message with its mark, then the extras.
std::string MarkedJson(const MessageContent& content, const DayMark& mark,
                       const Extras& extras = {});

// The content of an edit that replaces the event `originalId` with content: a fallback for
// clients without edits ("* " and the plain body, in the same msgtype), the whole new content
// with its mark and the extras in m.new_content, the m.replace relation, and "m.mentions" when
// the extras ask for it.
std::string EditJson(const MessageContent& content, const DayMark& mark,
                     std::string_view originalId, const Extras& extras = {});

// An m.room.message content read back from the room, as far as the day's message needs it.
// Members of another kind than expected read as missing.
struct PostedContent {
  MessageContent content;
  std::optional<DayMark> mark;
  std::string replaces;  // the event an m.replace edit replaces, "" for no edit
  MessageContent newContent;
  std::optional<DayMark> newMark;
  // The members of our own namespace (kOwnPrefix) besides the mark, by key, as their JSON text:
  // at the top, and in m.new_content.
  std::map<std::string, std::string, std::less<>> own;
  std::map<std::string, std::string, std::less<>> newOwn;
};
PostedContent ReadPostedContent(std::string_view contentJson);

}  // namespace event
