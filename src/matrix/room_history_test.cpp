/*
 * Feeds literal JSON to the two decoders and compares a one-line rendering of the result, or the
 * error text, with the expected string. Folding both outcomes into a string lets a table row hold
 * either. The error texts are compared in full, so rewording a target name in the decoder shows up
 * here.
 */
#include "matrix/room_history.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace matrix {
namespace {

// A page as one line: "end|id,sender,type,content;..." or the error text.
std::string Shown(const error::Result<HistoryPage>& page) {
  // A decoded page has a "|" even when it is empty, and none of the expected error texts has one,
  // so the two cannot be mistaken for each other.
  if (!page) return page.error().text;
  std::string out = page->end + "|";
  for (const TimelineEvent& e : page->events) {
    out += e.eventId + "," + e.sender + "," + e.type + "," + e.contentJson + ";";
  }
  return out;
}

TEST(DecodeHistoryPageTest, EventsAndErrors) {
  struct Case {
    const char* name;
    std::string_view body;
    std::string_view want;
  };
  // The first row has odd spacing and an escaped character in its content, which would be lost if
  // the content were parsed and written again. Its second event has its members in another order
  // and no sender, which shows as nothing between two commas.
  const Case cases[] = {
      {"events in order, content as sent",
       R"({"chunk":[{"event_id":"$b","sender":"@u:h","type":"m.room.message",)"
       R"("content":{ "body" : "x\u003c", "n":[1,{}] },"origin_server_ts":2},)"
       R"({"type":"m.room.message","event_id":"$a","content":{},"unsigned":{"k":1}}],)"
       R"("start":"t2","end":"t1"})",
       R"(t1|$b,@u:h,m.room.message,{ "body" : "x\u003c", "n":[1,{}] };$a,,m.room.message,{};)"},
      {"no end: the start of the room", R"({"chunk":[]})", "|"},
      {"a redacted event without content", R"({"chunk":[{"event_id":"$r"}]})", "|$r,,,{};"},
      {"chunk not a list", R"({"chunk":{}})",
       "json: cannot unmarshal object into HistoryPage.chunk"},
      {"event not an object", R"({"chunk":[1]})",
       "json: cannot unmarshal number into HistoryPage.chunk of type object"},
      {"content not an object", R"({"chunk":[{"content":"x"}]})",
       "json: cannot unmarshal string into TimelineEvent.content of type object"},
      {"end not a string", R"({"end":5})",
       "json: cannot unmarshal number into HistoryPage.end of type string"},
      {"empty body", "", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(DecodeHistoryPage(c.body)), c.want) << c.name;
}

TEST(DecodeTimelineEventTest, OneEventAndErrors) {
  const auto shown = [](std::string_view body) {
    auto event = DecodeTimelineEvent(body);
    if (!event) return event.error().text;
    return event->eventId + "," + event->sender + "," + event->type + "," + event->contentJson;
  };
  EXPECT_EQ(shown(R"({"event_id":"$a","sender":"@b:h","type":"m.room.message",)"
                  R"("content":{"body":"x"},"unsigned":{"m.relations":{}}})"),
            R"($a,@b:h,m.room.message,{"body":"x"})");
  // Without a sender and a content the fields come out as an empty string and "{}".
  EXPECT_EQ(shown(R"({"event_id":"$r","type":"m.room.message","unsigned":{}})"),
            "$r,,m.room.message,{}");
  // The message names TimelineEvent alone, since a single event passes another target name than an
  // element of a chunk does.
  EXPECT_EQ(shown("[]"), "json: cannot unmarshal array into TimelineEvent");
}

TEST(SenderTypeFilterTest, EscapesTheUser) {
  EXPECT_EQ(SenderTypeFilter("@bot:h", "m.room.message"),
            R"({"types":["m.room.message"],"senders":["@bot:h"]})");
  EXPECT_EQ(SenderTypeFilter("@a\"<:h", "t"), R"({"types":["t"],"senders":["@a\"\u003c:h"]})");
}

}  // namespace
}  // namespace matrix
