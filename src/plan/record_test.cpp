/*
 * Checks the recorded form from four sides: its exact text, reading it back, the error for each
 * kind of wrong shape, and the computed member size. For the size, CanonicalJsonSize walks the
 * JSON that was really written and adds it up independently, so the arithmetic in
 * DayEntriesMemberSize is held against a second count. The sample entries carry quotes, markup,
 * control characters and line separators, where escaping affects both text and size.
 */
#include "plan/record.h"

#include <gtest/gtest.h>

#include <string>

#include "json/cursor.h"
#include "json/writer.h"

namespace plan {
namespace {

using namespace std::string_literals;

// The size of a JSON value in canonical JSON, as a homeserver measures it.
size_t CanonicalJsonSize(json::Cursor& cursor) {
  std::string key;
  // n starts with the two brackets or braces; members counts what came before, so the first one
  // adds no comma.
  size_t n = 2, members = 0;
  switch (cursor.Peek()) {
    case json::Kind::kString:
      return 2 + json::CanonicalEscapedSize(cursor.ReadString());
    case json::Kind::kArray:
      cursor.EnterArray();
      while (cursor.NextElement()) n += CanonicalJsonSize(cursor) + (members++ ? 1 : 0);
      return n;
    case json::Kind::kObject:
      cursor.EnterObject();
      while (cursor.NextMember(key)) {
        // Two quotes and a colon go with the key. The recursive call has a key of its own, so it
        // cannot overwrite this one while the sum is formed.
        n += 2 + json::CanonicalEscapedSize(key) + 1 + CanonicalJsonSize(cursor) +
             (members++ ? 1 : 0);
      }
      return n;
    default:
      // Numbers, true, false and null count as they are spelled.
      return cursor.ReadRaw().size();
  }
}

const Entries kToday = {{"3", "7b", "Frau M\xC3\xBCller", "", "Mathe", "B12", "<Buch & \"Heft\">"},
                        {}};
// The s suffix keeps the text after the NUL; a plain literal would end at "a".
const Entries kNextDay = {{"1\n2", "9a", "", "", "", "", "a\0b\t\xE2\x80\xA8"s}};

TEST(RecordTest, CompactFormThroughTheWriter) {
  EXPECT_EQ(
      EntriesJson(kToday),
      R"([["3","7b","Frau M)"
      "\xC3\xBC"
      R"(ller","","Mathe","B12","\u003cBuch \u0026 \"Heft\"\u003e"],["","","","","","",""]])");
  EXPECT_EQ(EntriesJson({}), "[]");
  EXPECT_EQ(DayEntriesJson({}, kNextDay),
            R"({"today":[],"next_day":[["1\n2","9a","","","","","a\u0000b\t\u2028"]]})");
}

TEST(RecordTest, ReadsItsOwnFormBack) {
  for (const auto& [today, nextDay] : {std::pair{kToday, kNextDay}, std::pair{kToday, Entries{}},
                                       std::pair{Entries{}, Entries{}}}) {
    auto read = ReadDayEntriesJson(DayEntriesJson(today, nextDay));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(read->today, today);
    EXPECT_EQ(read->nextDay, nextDay);
    auto list = ReadEntriesJson(EntriesJson(today));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, today);
  }
  // The unknown x is skipped, and the missing today reads as an empty list.
  auto missing = ReadDayEntriesJson(R"({"x":1,"next_day":[["1","","","","","",""]]})");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, (DayEntries{{}, {Entry{"1", "", "", "", "", "", ""}}}));
}

TEST(RecordTest, RefusesWhatItDidNotWrite) {
  // The case "{" lacks this prefix because the JSON itself breaks off, before any check of the
  // record's shape fails.
  const std::string prefix = "the entries recorded in the day message are unreadable: ";
  const struct {
    const char* json;
    std::string error;
  } cases[] = {
      {"{", "unexpected end of JSON input"},
      {"[]", prefix + "the record is no object"},
      {R"({"today":{}})", prefix + "a list is no array"},
      {R"({"today":["x"]})", prefix + "an entry is no array"},
      {R"({"today":[["","","","","",""]]})", prefix + "an entry has fewer than seven values"},
      {R"({"today":[["","","","","","","",""]]})", prefix + "an entry has more than seven values"},
      {R"({"next_day":[["","","","","","",null]]})", prefix + "a value is no string"},
  };
  for (const auto& c : cases) {
    auto read = ReadDayEntriesJson(c.json);
    ASSERT_FALSE(read.has_value()) << c.json;
    EXPECT_EQ(read.error().text, c.error) << c.json;
  }
}

TEST(RecordTest, MemberSizeIsItsCanonicalSize) {
  Entries many;
  for (int i = 0; i < 40; ++i) {
    // Holds invalid and cut-off UTF-8, controls and runs of 0 to 39 line breaks. The computed size
    // starts from these raw values, the expected one from what is left after writing and parsing,
    // and the two must agree.
    many.push_back({std::to_string(i), "<&>", "\xC3\xA4\xFF", "\x01\x1F\"\\", "\xE2\x82",
                    std::string(static_cast<size_t>(i), '\n'), "\xF0\x9F\x98\x80 \t"});
  }
  // The empty lists matter here: they have no surplus comma to take off.
  const struct {
    Entries today, nextDay;
  } cases[] = {{{}, {}}, {kToday, {}}, {{}, kNextDay}, {kToday, kNextDay}, {many, many}};
  for (const auto& c : cases) {
    const std::string json = DayEntriesJson(c.today, c.nextDay);
    auto cursor = json::Parse(json);
    ASSERT_TRUE(cursor.has_value());
    // The comma before the member, the key's two quotes, the key, the colon, then the value.
    const size_t member = 1 + 2 + kEntriesKey.size() + 1 + CanonicalJsonSize(*cursor);
    EXPECT_EQ(DayEntriesMemberSize(c.today, c.nextDay), member)
        << c.today.size() << " " << c.nextDay.size();
  }
}

}  // namespace
}  // namespace plan
