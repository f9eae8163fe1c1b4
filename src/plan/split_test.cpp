/*
 * Checks the splitting of a plan against slower ways to the same answer: runs of entries composed
 * and rendered whole, then measured with event::CanonicalSize. Generators make entries that are
 * either regular, so that a budget can be worked out from them, or irregular, so that their sizes
 * are hard to predict. The tests compare contents, group bounds and added-up sizes with that
 * reference, often at small budgets that give many parts from few entries. The later tests repeat
 * this for hidden fields, the table layout, part lines and recorded entries.
 */
#include "plan/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/render.h"
#include "plan/compose.h"
#include "plan/record.h"

namespace {

using plan::Entries;
using plan::Entry;

Entry MakeEntry(int i, const std::string& note = "") {
  return {std::to_string(i), "7b", "TZ", "RW", "Mathe", "B12", note};
}

// Numbers the entries upwards from the first argument, so MakeEntries(10, 2) holds 10 and 11. The
// notes have characters that HTML escapes and a two-byte Ü, so that counting characters for bytes,
// or one body for the other, gives a wrong size.
Entries MakeEntries(int from, int count) {
  Entries list;
  for (int i = from; i < from + count; ++i)
    list.push_back(MakeEntry(i, "Aufgaben & Übung <" + std::to_string(i) + ">"));
  return list;
}

// The size of the plan as one message, measured on the rendered content. As a budget it fits
// exactly, and one byte less does not.
size_t WholeSize(const Entries& today, const Entries& nextDay) {
  return event::CanonicalSize(event::Render(plan::Compose(today, nextDay)));
}

bool SameContent(const event::MessageContent& a, const event::MessageContent& b) {
  return a.msgType == b.msgType && a.body == b.body && a.format == b.format &&
         a.formattedBody == b.formattedBody;
}

TEST(Split, APlanThatFitsIsTheOneUnsplitMessage) {
  const Entries today = MakeEntries(1, 3), nextDay = MakeEntries(10, 2);
  auto parts = plan::Split(today, nextDay);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_TRUE(SameContent((*parts)[0], event::Render(plan::Compose(today, nextDay))));
}

TEST(Split, BoundaryAtTheRealBudget) {
  // The largest plan of identical entries that fits, found with the public measure.
  // Start near the boundary: entries of this shape cost about the same each.
  Entries today =
      MakeEntries(1, static_cast<int>(plan::kContentBudget / WholeSize(MakeEntries(1, 1), {})) - 5);
  // The loop below can only add entries, so the start has to lie within the budget. Dividing by
  // the size of a one-entry message tends to give too few entries, because that size includes the
  // heading and the fixed members, which a longer plan has only once.
  ASSERT_LE(WholeSize(today, {}), plan::kContentBudget);
  while (WholeSize(MakeEntries(1, static_cast<int>(today.size()) + 1), {}) <=
         plan::kContentBudget) {
    today = MakeEntries(1, static_cast<int>(today.size()) + 1);
  }
  ASSERT_GT(today.size(), 100u);
  auto fits = plan::Split(today, {});
  ASSERT_TRUE(fits.has_value());
  ASSERT_EQ(fits->size(), 1u);
  EXPECT_TRUE(SameContent((*fits)[0], event::Render(plan::Compose(today, {}))));

  Entries oneMore = MakeEntries(1, static_cast<int>(today.size()) + 1);
  auto split = plan::Split(oneMore, {});
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->size(), 2u);
}

TEST(Split, PartsAreGreedyGroupsInOrderAndEachFits) {
  const Entries today = MakeEntries(1, 7), nextDay = MakeEntries(20, 6);
  const size_t budget = 1500;
  auto parts = plan::Split(today, nextDay, budget);
  ASSERT_TRUE(parts.has_value());
  ASSERT_GT(parts->size(), 2u);

  // Rebuild the groups: each part must be exactly the composition of the next run of entries,
  // fit the budget, and be unable to take one more entry.
  Entries all = today;
  all.insert(all.end(), nextDay.begin(), nextDay.end());
  size_t begin = 0;
  // Sorts the entries [from, to) of the joined list back into their days. With 7 entries today,
  // [5, 9) gives the last two of today and the first two of the next day. The lists are cleared
  // first because the search below fills the same ones again and again.
  auto group = [&](size_t from, size_t to, Entries& t, Entries& n) {
    t.clear();
    n.clear();
    for (size_t i = from; i < to; ++i) (i < today.size() ? t : n).push_back(all[i]);
  };
  for (size_t p = 0; p < parts->size(); ++p) {
    SCOPED_TRACE("part " + std::to_string(p + 1));
    size_t end = begin + 1;
    Entries t, n;
    // Finds the part's end by trying longer runs until one composes to the same content. When none
    // does, end stops at 14, one past the 13 entries, and the assertion after the loop fails.
    for (; end <= all.size(); ++end) {
      group(begin, end, t, n);
      if (SameContent((*parts)[p], event::Render(plan::Compose(t, n)))) break;
    }
    ASSERT_LE(end, all.size()) << "part is no composition of consecutive entries";
    EXPECT_LE(event::CanonicalSize((*parts)[p]), budget);
    if (end < all.size()) {
      group(begin, end + 1, t, n);
      EXPECT_GT(WholeSize(t, n), budget) << "one more entry would have fit";
    }
    begin = end;
  }
  EXPECT_EQ(begin, all.size());
}

// The split done the slow, obvious way, entry by entry: each part takes entries while the next
// one still fits.
std::vector<event::MessageContent> GreedyOneByOne(const Entries& today, const Entries& nextDay,
                                                  size_t budget) {
  Entries all = today;
  all.insert(all.end(), nextDay.begin(), nextDay.end());
  const auto render = [&](size_t from, size_t to) {
    Entries t, n;
    for (size_t i = from; i < to; ++i) (i < today.size() ? t : n).push_back(all[i]);
    return event::Render(plan::Compose(t, n));
  };
  std::vector<event::MessageContent> parts;
  for (size_t begin = 0; begin < all.size();) {
    // The first entry is taken unmeasured, so that each part moves on by at least one entry and
    // the loop ends even when an entry is over the budget. The caller checks the sizes.
    size_t end = begin + 1;
    while (end < all.size() && event::CanonicalSize(render(begin, end + 1)) <= budget) ++end;
    parts.push_back(render(begin, end));
    begin = end;
  }
  return parts;
}

// Entries whose sizes and escaping vary a lot, so that a group's size is a poor linear function
// of its raw length: notes of up to 1000 bytes, some made of characters that grow fivefold when
// escaped, of tabs (four spaces each in the plain text), of two-byte characters, of blanks and
// line breaks that the plain text drops or trims, of NUL and stray bytes, of controls the
// plain-text conversion shields from the parser and of the private characters it uses for that.
Entries Irregular(int count, int seed) {
  Entries list;
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
  // Steps the state, then gives a number from 0 to 999. The low eight bits are dropped because
  // they repeat in short cycles in a generator of this kind. The sequence depends on the seed
  // alone, so a failing case can be repeated, but a draw added or removed below changes the
  // entries after it.
  const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 8) % 1000; };
  // The length given with "a\0b" keeps the NUL and what follows, where the literal alone would end
  // at the NUL. "\xE2\x82" is a three-byte character without its last byte, so it is not valid
  // UTF-8.
  const std::string pieces[] = {"Heft ",
                                "<&>\"'",
                                "\t\t",
                                "\xC3\xA4\xC3\xB6",
                                "x",
                                "  \n ",
                                "\r\n",
                                std::string("a\0b", 3),
                                "\xE2\x82",
                                "\x01\x0B\xC2\x85\xEF\xBF\xBE",
                                "\xF4\x8F\xB8\x80"};
  constexpr unsigned kPieces = sizeof pieces / sizeof pieces[0];
  for (int i = 0; i < count; ++i) {
    Entry r = MakeEntry(i);
    const std::string& piece = pieces[next() % kPieces];
    // About one note in four is long, with up to 199 repeats: 199 times "Heft " makes 995 bytes.
    // The others repeat at most 11 times, and a count of 0 leaves the note empty.
    const size_t repeat = next() % 4 == 0 ? next() % 200 : next() % 12;
    for (size_t k = 0; k < repeat; ++k) r.note += piece;
    if (next() % 3 == 0) r.room = std::string(next() % 40, 'R');
    if (next() % 5 == 0) r.teacher = " " + pieces[next() % kPieces] + " ";
    list.push_back(r);
  }
  return list;
}

TEST(Split, SameSplitAsTakingEntriesOneByOne) {
  struct Case {
    const char* name;
    Entries today, nextDay;
    size_t budget;
  };
  // The last budget is the size of a one-entry message plus 60 bytes, which leaves room for
  // entries of the next day or with longer numbers that need a few bytes more.
  const Case cases[] = {
      {"uniform entries, both days", MakeEntries(1, 30), MakeEntries(40, 25), 3000},
      {"irregular entries, small budget", Irregular(40, 1), Irregular(30, 2), 6000},
      {"irregular entries, large budget", Irregular(60, 3), Irregular(60, 4), 20000},
      {"irregular entries, one day", Irregular(80, 5), {}, 9000},
      {"a few entries a part", Irregular(12, 6), {}, 2000},
      {"one entry a part", MakeEntries(1, 4), MakeEntries(9, 2),
       WholeSize(MakeEntries(1, 1), {}) + 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<event::MessageContent> want = GreedyOneByOne(c.today, c.nextDay, c.budget);
    for (const auto& part : want) ASSERT_LE(event::CanonicalSize(part), c.budget);
    auto parts = plan::Split(c.today, c.nextDay, c.budget);
    auto groups = plan::PlanGroups(c.today, c.nextDay, c.budget);
    ASSERT_TRUE(parts.has_value()) << parts.error().text;
    ASSERT_TRUE(groups.has_value());
    ASSERT_GT(want.size(), 2u);
    ASSERT_EQ(parts->size(), want.size());
    ASSERT_EQ(groups->size(), want.size());
    for (size_t p = 0; p < want.size(); ++p) {
      EXPECT_TRUE(SameContent((*parts)[p], want[p])) << "part " << p + 1;
      EXPECT_EQ((*groups)[p].size, event::CanonicalSize(want[p])) << "part " << p + 1;
    }
  }
}

TEST(Split, SizesAddUpToTheRenderedSizeAtTheBoundary) {
  struct Case {
    const char* name;
    Entries today, nextDay;
  };
  const Case cases[] = {
      {"both days", MakeEntries(1, 4), MakeEntries(10, 3)},
      {"today only", MakeEntries(1, 5), {}},
      {"next day only", {}, MakeEntries(1, 5)},
      {"irregular entries", Irregular(6, 7), Irregular(5, 8)},
      {"irregular entries, next day only", {}, Irregular(9, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exact size is the sharpest test of the sums: one byte too many would split a plan that
    // fits, and one too few would leave it whole at the next smaller budget. Each case has at
    // least five entries, so that it can be split there.
    const size_t whole = WholeSize(c.today, c.nextDay);
    // Fits exactly: one message, its size the sum.
    auto one = plan::PlanGroups(c.today, c.nextDay, whole);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].size, whole);
    auto whole1 = plan::Split(c.today, c.nextDay, whole);
    ASSERT_TRUE(whole1.has_value());
    ASSERT_EQ(whole1->size(), 1u);
    EXPECT_EQ((*whole1)[0], event::Render(plan::Compose(c.today, c.nextDay)));
    // One byte less: two or more parts, each of the size the split added up.
    auto groups = plan::PlanGroups(c.today, c.nextDay, whole - 1);
    auto parts = plan::Split(c.today, c.nextDay, whole - 1);
    ASSERT_TRUE(groups.has_value() && parts.has_value());
    ASSERT_GE(groups->size(), 2u);
    ASSERT_EQ(parts->size(), groups->size());
    for (size_t p = 0; p < parts->size(); ++p) {
      EXPECT_EQ(event::CanonicalSize((*parts)[p]), (*groups)[p].size) << "part " << p + 1;
      EXPECT_LE((*groups)[p].size, whole - 1);
    }
  }
}

TEST(Split, PartSizesAreCheckedAgainstTheirSums) {
  auto parts = plan::Split(MakeEntries(1, 6), MakeEntries(7, 3), 1500);
  auto groups = plan::PlanGroups(MakeEntries(1, 6), MakeEntries(7, 3), 1500);
  ASSERT_TRUE(parts.has_value() && groups.has_value());
  ASSERT_GE(parts->size(), 3u);
  const size_t second = event::CanonicalSize((*parts)[1]);
  const std::string n = std::to_string(parts->size());
  const struct {
    const char* name;
    size_t part;  // the group to change, counting from 0
    long delta;   // how far its sum is off
    std::string want;
  } cases[] = {
      {"all sums right", 0, 0, ""},
      {"one byte more", 1, 1,
       "part 2 of " + n + " is " + std::to_string(second) + " bytes, not the " +
           std::to_string(second + 1) + " its entries add up to"},
      {"one byte less", 1, -1,
       "part 2 of " + n + " is " + std::to_string(second) + " bytes, not the " +
           std::to_string(second - 1) + " its entries add up to"},
  };
  for (const auto& c : cases) {
    std::vector<plan::Group> sums = *groups;
    // For -1 the cast gives the largest size_t, and adding it wraps round to one less: a sum of
    // 1400 becomes 1399. The sums are a fresh copy in each case, so the changes do not pile up.
    sums[c.part].size += static_cast<size_t>(c.delta);
    std::vector<size_t> sizes;
    for (const auto& part : *parts) sizes.push_back(event::CanonicalSize(part));
    auto checked = plan::CheckPartSizes(sizes, sums);
    EXPECT_EQ(checked.has_value() ? "" : checked.error().text, c.want) << c.name;
  }
}

TEST(Split, AContinuedDayRepeatsItsHeading) {
  auto parts = plan::Split(MakeEntries(1, 6), {}, 1500);
  ASSERT_TRUE(parts.has_value());
  ASSERT_GE(parts->size(), 2u);
  for (const auto& part : *parts) {
    EXPECT_EQ(part.formattedBody.rfind("<b>Vertretung - Heute</b>", 0), 0u);
  }
}

TEST(Split, AnEntryTooLargeAloneFailsBeforeAnythingIsPlanned) {
  Entries nextDay = MakeEntries(1, 3);
  // 70000 bytes are over the default budget of 61440 even before the heading and the other fields.
  // This is the fourth entry of the plan, but the error counts from 1 within the day and so names
  // entry 2.
  nextDay[1].note = std::string(70000, 'x');
  auto parts = plan::Split(MakeEntries(1, 2), nextDay);
  ASSERT_FALSE(parts.has_value());
  const size_t alone = WholeSize({}, {nextDay[1]});
  EXPECT_EQ(parts.error().text, "entry 2 of the next day is too large for one message: " +
                                    std::to_string(alone) + " bytes, at most 61440 bytes fit");
}

}  // namespace

namespace {

plan::FieldSet Hidden(std::vector<std::string> keys) { return *plan::FieldSet::FromKeys(keys); }

struct Variant {
  const char* name;
  plan::SplitOptions options;
};

// The braces fill compose first, with its hidden fields and layout, then partLines and
// recordEntries. So {{}, false, true} is the default composition without part lines and with the
// entries recorded.
const Variant kVariants[] = {
    {"list, names hidden", {{Hidden({"representative", "teacher"}), plan::Layout::kList}}},
    {"table", {{{}, plan::Layout::kTable}}},
    {"table, two columns hidden", {{Hidden({"hour", "subject"}), plan::Layout::kTable}}},
    {"list with part lines", {{}, true}},
    {"table with part lines", {{{}, plan::Layout::kTable}, true}},
    {"list with entries recorded", {{}, false, true}},
    {"table with part lines and entries recorded",
     {{Hidden({"room"}), plan::Layout::kTable}, true, true}},
};

// What a part has to add up to: its rendered content, with a part line when parts is above 1, and
// the entries' member, which is not in that content and is counted on top.
size_t PartSize(const plan::SplitOptions& options, std::span<const Entry> t,
                std::span<const Entry> n, size_t part, size_t parts) {
  return event::CanonicalSize(plan::ComposePart(t, n, options.compose, part, parts)) +
         (options.recordEntries ? plan::DayEntriesMemberSize(t, n) : 0);
}

// Every option keeps the split's promises: each part is its entries composed whole (with its part
// line), its size is the sum the split added up and within the budget, and a part takes entries
// while the next one still fits.
TEST(Split, EveryOptionKeepsTheSizeModel) {
  struct Plan {
    const char* name;
    Entries today, nextDay;
    size_t budget;
  };
  // The last plan begins with an entry that has only a note. The table layout gives it one cell
  // across the columns instead of a cell a field, so its row adds up in a different way.
  const Plan plans[] = {
      {"uniform entries, both days", MakeEntries(1, 30), MakeEntries(40, 25), 3000},
      {"irregular entries, both days", Irregular(40, 1), Irregular(30, 2), 6000},
      {"irregular entries, next day only", {}, Irregular(50, 3), 12000},
      {"news first, then entries",
       [] {
         Entries list = MakeEntries(1, 12);
         list.insert(list.begin(), {"", "", "", "", "", "", "Die 6. Stunde endet um 12:50 Uhr."});
         return list;
       }(),
       MakeEntries(20, 3), 1800},
  };
  for (const Variant& v : kVariants) {
    for (const Plan& p : plans) {
      SCOPED_TRACE(std::string(v.name) + ", " + p.name);
      auto parts = plan::SplitPlan(p.today, p.nextDay, p.budget, v.options);
      ASSERT_TRUE(parts.has_value()) << parts.error().text;
      ASSERT_GE(parts->size(), 2u);
      // ComposePart sees only the compose options and adds a part line for any count above 1, so
      // without part lines it has to be told that there is one part.
      const size_t n = v.options.partLines ? parts->size() : 1;
      size_t begin = 0;
      for (size_t i = 0; i < parts->size(); ++i) {
        const plan::Part& part = (*parts)[i];
        SCOPED_TRACE("part " + std::to_string(i + 1));
        ASSERT_EQ(part.group.begin, begin);
        ASSERT_GT(part.group.end, begin);
        Entries all = p.today;
        all.insert(all.end(), p.nextDay.begin(), p.nextDay.end());
        // Cuts [from, to) at the border between the days by clamping both ends to it. With 30
        // entries today, [28, 33) gives two of today from 28 and three of the next day from 0. A
        // run within one day leaves the other span empty.
        const auto spans = [&](size_t from, size_t to) {
          const size_t t = p.today.size();
          return std::pair{std::span<const Entry>(p.today).subspan(
                               std::min(from, t), std::min(to, t) - std::min(from, t)),
                           std::span<const Entry>(p.nextDay).subspan(
                               std::max(from, t) - t, std::max(to, t) - std::max(from, t))};
        };
        const auto [t, nd] = spans(begin, part.group.end);
        EXPECT_EQ(part.content, plan::ComposePart(t, nd, v.options.compose, i + 1, n));
        EXPECT_EQ(part.group.size, PartSize(v.options, t, nd, i + 1, n));
        EXPECT_LE(part.group.size, p.budget);
        EXPECT_EQ(part.entriesJson,
                  v.options.recordEntries ? plan::DayEntriesJson(t, nd) : std::string());
        if (v.options.partLines) {
          const std::string line = plan::PartLine(i + 1, n);
          EXPECT_TRUE(part.content.body.ends_with("\n\n" + line)) << part.content.body;
          EXPECT_TRUE(part.content.formattedBody.ends_with("<br>" + line));
        }
        // With part lines the groups keep to the budget less the longest line, so a part with a
        // shorter line may still have room for one more entry, and this check would not hold for
        // it.
        if (part.group.end < all.size() && !v.options.partLines) {
          const auto [t1, n1] = spans(begin, part.group.end + 1);
          EXPECT_GT(PartSize(v.options, t1, n1, 1, 1), p.budget) << "one more entry would fit";
        }
        begin = part.group.end;
      }
      EXPECT_EQ(begin, p.today.size() + p.nextDay.size());

      // At the boundary: a plan that fits exactly is one message, without a part line; one byte
      // less splits it.
      const size_t whole = PartSize(v.options, p.today, p.nextDay, 1, 1);
      auto one = plan::SplitPlan(p.today, p.nextDay, whole, v.options);
      ASSERT_TRUE(one.has_value());
      ASSERT_EQ(one->size(), 1u);
      EXPECT_EQ((*one)[0].content, plan::ComposeContent(p.today, p.nextDay, v.options.compose));
      EXPECT_EQ((*one)[0].group.size, whole);
      auto two = plan::SplitPlan(p.today, p.nextDay, whole - 1, v.options);
      ASSERT_TRUE(two.has_value());
      EXPECT_GE(two->size(), 2u);
    }
  }
}

TEST(Split, PartLinesForTheLargestPartCount) {
  // Ten or more parts: the line's numbers take two digits, and every part still fits.
  const plan::SplitOptions options{{}, true};
  const Entries today = MakeEntries(1, 40);
  // Three entries fill this budget before a part line is added, so with the line a part holds at
  // most two, and 40 entries make at least 20 parts.
  const size_t budget = WholeSize(MakeEntries(1, 3), {});
  auto parts = plan::SplitPlan(today, {}, budget, options);
  ASSERT_TRUE(parts.has_value());
  ASSERT_GE(parts->size(), 10u);
  const std::string n = std::to_string(parts->size());
  EXPECT_TRUE((*parts)[0].content.body.ends_with("\n\nTeil 1 von " + n));
  EXPECT_TRUE(parts->back().content.body.ends_with("\n\nTeil " + n + " von " + n));
  for (const plan::Part& part : *parts) EXPECT_LE(event::CanonicalSize(part.content), budget);
}

}  // namespace
