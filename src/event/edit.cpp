/*
 * Builds and reads back the JSON content of messages that carry a day mark. An original is written
 * as message, mark, then extras, and an edit wraps that same output in m.new_content, so both hold
 * the content in one form. Reading goes forward through the text with a single shared cursor: the
 * callback given to Members has to consume the value of its key, by reading or skipping it, before
 * the next key is asked for. A value of an unexpected kind becomes an empty string, a zero or no
 * mark, not an error.
 */
#include "event/edit.h"

#include <charconv>

#include "json/cursor.h"
#include "json/writer.h"

namespace event {
namespace {

// The counts go in raw, as JSON numbers, because ReadCount takes no other kind: a quoted "2" would
// be read back as 0.
std::string MarkJson(const DayMark& mark) {
  return json::ObjectWriter()
      .String("date", mark.date)
      .Raw("part", std::to_string(mark.part))
      .Raw("parts", std::to_string(mark.parts))
      .Finish();
}

// A value of another kind is still consumed, which leaves the cursor ready for the next member.
std::string ReadString(json::Cursor& cursor) {
  if (cursor.Peek() == json::Kind::kString) return cursor.ReadString();
  cursor.Skip();
  return {};
}

int ReadCount(json::Cursor& cursor) {
  if (cursor.Peek() != json::Kind::kNumber) {
    cursor.Skip();
    return 0;
  }
  const std::string_view text = cursor.ReadNumber();
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The digits must fill the whole text and fit an int: for 1.5 the conversion stops at the point,
  // so the result is 0, which ReadMark rejects.
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// Calls each(key) for every member of the object at the cursor; skips anything else.
template <typename F>
void Members(json::Cursor& cursor, F each) {
  if (cursor.Peek() != json::Kind::kObject) {
    cursor.Skip();
    return;
  }
  cursor.EnterObject();
  std::string key;
  while (cursor.NextMember(key)) each(key);
}

std::optional<DayMark> ReadMark(json::Cursor& cursor) {
  DayMark mark;
  Members(cursor, [&](const std::string& key) {
    if (key == "date") {
      mark.date = ReadString(cursor);
    } else if (key == "part") {
      mark.part = ReadCount(cursor);
    } else if (key == "parts") {
      mark.parts = ReadCount(cursor);
    } else {
      cursor.Skip();
    }
  });
  // Absent members keep the defaults "" and 0, so this one test covers missing, mistyped and too
  // small values alike.
  if (mark.date.empty() || mark.part < 1 || mark.parts < 1) return std::nullopt;
  return mark;
}

// Reads one member of a message content; true when it was one.
bool ReadContentMember(json::Cursor& cursor, const std::string& key, MessageContent& content,
                       std::optional<DayMark>& mark,
                       std::map<std::string, std::string, std::less<>>& own) {
  std::string* field = key == "msgtype"          ? &content.msgType
                       : key == "body"           ? &content.body
                       : key == "format"         ? &content.format
                       : key == "formatted_body" ? &content.formattedBody
                                                 : nullptr;
  if (field != nullptr) {
    *field = ReadString(cursor);
  } else if (key == kDayMarkKey) {
    mark = ReadMark(cursor);
  } else if (key.starts_with(kOwnPrefix)) {
    // The mark's key begins with this prefix too, so its branch has to come first, or the mark
    // would land in own as raw text.
    own[key] = cursor.ReadRaw();
  } else {
    // The value is still unread here, and the caller must read or skip it.
    return false;
  }
  return true;
}

std::string ReadReplaced(json::Cursor& cursor) {
  std::string relType, eventId;
  Members(cursor, [&](const std::string& key) {
    if (key == "rel_type") {
      relType = ReadString(cursor);
    } else if (key == "event_id") {
      eventId = ReadString(cursor);
    } else {
      cursor.Skip();
    }
  });
  // Decided only after both members are read, since they may come in either order.
  return relType == "m.replace" ? eventId : std::string();
}

}  // namespace

std::string MarkedJson(const MessageContent& content, const DayMark& mark, const Extras& extras) {
  // The content as it goes without a mark, with the mark after the message's members.
  json::ObjectWriter object;
  WriteMessage(object, content).Raw(kDayMarkKey, MarkJson(mark));
  return WriteExtras(object, extras).Finish();
}

std::string EditJson(const MessageContent& content, const DayMark& mark,
                     std::string_view originalId, const Extras& extras) {
  const std::string relation =
      json::ObjectWriter().String("rel_type", "m.replace").String("event_id", originalId).Finish();
  json::ObjectWriter object;
  object.OptionalString("msgtype", content.msgType)
      .String("body", "* " + content.body)
      .Raw("m.new_content", MarkedJson(content, mark, extras))
      .Raw("m.relates_to", relation);
  // Only the mentions flag is passed on: the extra members are already inside m.new_content and
  // stay out of the edit's top level.
  return WriteExtras(object, {extras.noMentions, {}}).Finish();
}

PostedContent ReadPostedContent(std::string_view contentJson) {
  PostedContent posted;
  auto parsed = json::Parse(contentJson);
  if (!parsed) return posted;
  json::Cursor& cursor = *parsed;
  Members(cursor, [&](const std::string& key) {
    // True means the value is already consumed, so a further Skip would swallow something else.
    if (ReadContentMember(cursor, key, posted.content, posted.mark, posted.own)) return;
    if (key == "m.relates_to") {
      posted.replaces = ReadReplaced(cursor);
    } else if (key == "m.new_content") {
      Members(cursor, [&](const std::string& inner) {
        if (!ReadContentMember(cursor, inner, posted.newContent, posted.newMark, posted.newOwn)) {
          cursor.Skip();
        }
      });
    } else {
      cursor.Skip();
    }
  });
  return posted;
}

}  // namespace event
