/*
 * Pins the exact JSON of originals and edits, member order and escapes included, and then checks
 * what is read back from such JSON and from malformed input. The writers are compared as whole
 * strings. For reading, Shown flattens a result into one line, which leaves out own and newOwn, so
 * the mentions test checks those two maps itself.
 */
#include "event/edit.h"

#include <gtest/gtest.h>

#include <string>

namespace event {
namespace {

const MessageContent kContent = {"m.notice", "**A** & B", "org.matrix.custom.html",
                                 "<b>A</b> &amp; B"};
// Part and parts differ, so swapping them would fail the comparison.
const DayMark kMark = {"2026-12-21", 2, 3};

TEST(EditTest, MarkedAndEditContent) {
  EXPECT_EQ(MarkedJson(kContent, kMark),
            R"({"msgtype":"m.notice","body":"**A** \u0026 B","format":"org.matrix.custom.html",)"
            R"("formatted_body":"\u003cb\u003eA\u003c/b\u003e \u0026amp; B",)"
            R"("org.ravelmoor.day":{"date":"2026-12-21","part":2,"parts":3}})");
  // The inner content is taken from MarkedJson, which the check above compares with a literal, so
  // this one is about the wrapper: the "* " before the body, no formatted fields at the top, and
  // the relation last.
  EXPECT_EQ(EditJson(kContent, kMark, "$orig:h"),
            R"({"msgtype":"m.notice","body":"* **A** \u0026 B","m.new_content":)" +
                MarkedJson(kContent, kMark) +
                R"(,"m.relates_to":{"rel_type":"m.replace","event_id":"$orig:h"}})");
}

TEST(EditTest, MentionsNobodyAndCarriesMembersWhenAsked) {
  // The empty format and formatted body must leave no member behind in the expected texts.
  const MessageContent plain = {"m.text", "a", "", ""};
  const Member entries[] = {{"org.ravelmoor.entries", R"({"today":[]})"}};
  const Extras silent{true, {}}, recorded{false, entries}, both{true, entries};
  // Fragments without outer braces, so that the expected texts can join them at either level of an
  // edit.
  const std::string mark = R"("org.ravelmoor.day":{"date":"2026-12-21","part":2,"parts":3})";
  const std::string relation = R"("m.relates_to":{"rel_type":"m.replace","event_id":"$o"})";
  // The expected order is mark, extra members, then "m.mentions", and in an edit the relation
  // stands before the top-level "m.mentions".
  const struct {
    const char* name;
    std::string json, want;
  } cases[] = {
      {"post, as today", ToJson(plain), R"({"msgtype":"m.text","body":"a"})"},
      {"post, silent", ToJson(plain, silent), R"({"msgtype":"m.text","body":"a","m.mentions":{}})"},
      {"post with a member", ToJson(plain, both),
       R"({"msgtype":"m.text","body":"a","org.ravelmoor.entries":{"today":[]},"m.mentions":{}})"},
      {"original, as today", MarkedJson(plain, kMark),
       R"({"msgtype":"m.text","body":"a",)" + mark + "}"},
      {"original, silent", MarkedJson(plain, kMark, silent),
       R"({"msgtype":"m.text","body":"a",)" + mark + R"(,"m.mentions":{}})"},
      {"original with its entries", MarkedJson(plain, kMark, recorded),
       R"({"msgtype":"m.text","body":"a",)" + mark + R"(,"org.ravelmoor.entries":{"today":[]}})"},
      {"edit, as today", EditJson(plain, kMark, "$o"),
       R"({"msgtype":"m.text","body":"* a","m.new_content":{"msgtype":"m.text","body":"a",)" +
           mark + "}," + relation + "}"},
      {"edit, silent at its top and in its new content", EditJson(plain, kMark, "$o", silent),
       R"({"msgtype":"m.text","body":"* a","m.new_content":{"msgtype":"m.text","body":"a",)" +
           mark + R"(,"m.mentions":{}},)" + relation + R"(,"m.mentions":{}})"},
      {"edit with its entries in the new content only", EditJson(plain, kMark, "$o", both),
       R"({"msgtype":"m.text","body":"* a","m.new_content":{"msgtype":"m.text","body":"a",)" +
           mark + R"(,"org.ravelmoor.entries":{"today":[]},"m.mentions":{}},)" + relation +
           R"(,"m.mentions":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, c.want) << c.name;

  const PostedContent edit = ReadPostedContent(EditJson(plain, kMark, "$o", both));
  // The entries were written only into m.new_content, so nothing of our namespace is found at the
  // top.
  EXPECT_TRUE(edit.own.empty());
  // One and not two: the mark sits beside the entries under the same prefix but is read into
  // newMark.
  ASSERT_EQ(edit.newOwn.size(), 1u);
  EXPECT_EQ(edit.newOwn.at("org.ravelmoor.entries"), R"({"today":[]})");
  // Three keys that look alike, of which one is kept: "org.ravelmoorx" lacks the prefix's final
  // dot, and the day key goes to the mark even when its empty object yields none. The blanks in "[
  // 1 ]" must survive, as the value is kept as its raw text.
  const PostedContent original = ReadPostedContent(
      R"({"body":"a","org.ravelmoor.entries":[ 1 ],"org.ravelmoorx":2,"org.ravelmoor.day":{}})");
  ASSERT_EQ(original.own.size(), 1u);
  EXPECT_EQ(original.own.at("org.ravelmoor.entries"), "[ 1 ]");
}

std::string Shown(const std::optional<DayMark>& mark) {
  if (!mark) return "none";
  return mark->date + " " + std::to_string(mark->part) + "/" + std::to_string(mark->parts);
}

// Four empty fields show as "|||", and an empty replaces leaves two spaces before "new", which the
// expected texts below rely on.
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
  // The first two cases read the writers' own output; in the edit, the mark must appear only on
  // the new side. In the others, a mark without "parts" keeps the count 0 and is dropped, 1.5
  // counts as 0, and an m.reference relation gives no replaced event although it names one.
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
