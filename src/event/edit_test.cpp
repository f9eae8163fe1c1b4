#include "event/edit.h"

#include <gtest/gtest.h>

#include <string>

namespace event {
namespace {

const MessageContent kContent = {"m.notice", "**A** & B", "org.matrix.custom.html",
                                 "<b>A</b> &amp; B"};
const DayMark kMark = {"2026-12-21", 2, 3};

TEST(EditTest, MarkedAndEditContent) {
  EXPECT_EQ(MarkedJson(kContent, kMark),
            R"({"msgtype":"m.notice","body":"**A** \u0026 B","format":"org.matrix.custom.html",)"
            R"("formatted_body":"\u003cb\u003eA\u003c/b\u003e \u0026amp; B",)"
            R"("org.ravelmoor.day":{"date":"2026-12-21","part":2,"parts":3}})");
  EXPECT_EQ(EditJson(kContent, kMark, "$orig:h"),
            R"({"msgtype":"m.notice","body":"* **A** \u0026 B","m.new_content":)" +
                MarkedJson(kContent, kMark) +
                R"(,"m.relates_to":{"rel_type":"m.replace","event_id":"$orig:h"}})");
}

std::string Shown(const std::optional<DayMark>& mark) {
  if (!mark) return "none";
  return mark->date + " " + std::to_string(mark->part) + "/" + std::to_string(mark->parts);
}

std::string Shown(const PostedContent& p) {
  const auto fields = [](const MessageContent& c) {
    return c.msgType + "|" + c.body + "|" + c.format + "|" + c.formattedBody;
  };
  return fields(p.content) + " mark " + Shown(p.mark) + " replaces " + p.replaces + " new " +
         fields(p.newContent) + " mark " + Shown(p.newMark);
}

TEST(EditTest, ReadsWhatWasPosted) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;
  };
  const Case cases[] = {
      {"original", MarkedJson(kContent, kMark),
       "m.notice|**A** & B|org.matrix.custom.html|<b>A</b> &amp; B mark 2026-12-21 2/3 replaces  "
       "new ||| mark none"},
      {"edit", EditJson(kContent, kMark, "$o"),
       "m.notice|* **A** & B|| mark none replaces $o new "
       "m.notice|**A** & B|org.matrix.custom.html|<b>A</b> &amp; B mark 2026-12-21 2/3"},
      {"another relation is no edit",
       R"({"body":"x","m.relates_to":{"rel_type":"m.reference","event_id":"$o"}})",
       "|x|| mark none replaces  new ||| mark none"},
      {"members of other kinds read as missing",
       R"({"body":1,"msgtype":null,"m.relates_to":[],"m.new_content":"x",)"
       R"("org.ravelmoor.day":{"date":"d","part":1}})",
       "||| mark none replaces  new ||| mark none"},
      {"a part that is no count", R"({"org.ravelmoor.day":{"date":"d","part":1.5,"parts":2}})",
       "||| mark none replaces  new ||| mark none"},
      {"not an object", "[1]", "||| mark none replaces  new ||| mark none"},
      {"not JSON", "{", "||| mark none replaces  new ||| mark none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(ReadPostedContent(c.json)), c.want) << c.name;
}

}  // namespace
}  // namespace event
