// The plain body of composed messages, held to the HTML5 parse. Each input byte picks a piece of
// text of some character class (markup characters, the references, white space of every kind,
// controls, what the shield protects) or stands for itself; values made so give many one-entry
// messages per input, each of which the one-pass conversion must take and turn into what the
// parse gives, and in each of which one field set to a private character the shield uses
// changes no other field's text. Then entries whose values may also hold invalid UTF-8 (which
// sends a message to the parse) are split with a small budget: every part is the composition of
// its entries rendered whole, and its size is the sum the split added up.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "event/own_markup.h"
#include "event/plain_text.h"
#include "event/render.h"
#include "html/whitespace.h"
#include "plan/compose.h"
#include "plan/entry.h"
#include "plan/split.h"
#include "testsupport/own_part.h"

namespace {

using namespace std::string_view_literals;

constexpr size_t kMessagesPerInput = 64;

// Bytes from 0x40 to 0x7F stand for themselves; the others pick pieces of text. Invalid UTF-8
// sends a whole message to the parse, so only 8 byte values pick it, and every other one picks
// one of the first 62 pieces.
constexpr std::string_view kPieces[] = {
    "&"sv,
    "<"sv,
    ">"sv,
    "\""sv,
    "'"sv,
    "&amp;"sv,
    "&lt;"sv,
    "&#34;"sv,  //
    " "sv,
    "\t"sv,
    "\n"sv,
    "\r"sv,
    "\r\n"sv,
    "\v"sv,
    "\f"sv,
    "\0"sv,  //
    "\xC2\x85"sv,
    "\xC2\xA0"sv,
    "\xE1\x9A\x80"sv,
    "\xE2\x80\x80"sv,
    "\xE2\x80\x8A"sv,  //
    "\xE2\x80\xA8"sv,
    "\xE2\x80\xA9"sv,
    "\xE2\x80\xAF"sv,
    "\xE2\x81\x9F"sv,
    "\xE3\x80\x80"sv,
    "\x01"sv,
    "\x08"sv,
    "\x0E"sv,
    "\x1F"sv,
    "\x7F"sv,
    "\xC2\x80"sv,
    "\xC2\x9F"sv,  //
    "\xEF\xB7\x90"sv,
    "\xEF\xBF\xBE"sv,
    "\xEF\xBF\xBF"sv,
    "\xF0\x9F\xBF\xBE"sv,  //
    "\xF4\x8F\xBF\xBF"sv,
    "\xC3\xA4"sv,
    "\xE2\x82\xAC"sv,
    "\xF0\x9F\x98\x80"sv,
    "\xEF\xBB\xBF"sv,
    "\xEF\xBF\xBD"sv,
    "<b>"sv,
    "</b>"sv,
    "<br>"sv,
    "a"sv,
    "Z"sv,
    "0"sv,
    "        "sv,
    "\t\t\t\t"sv,
    "\n\n"sv,
    "Hinweis: "sv,
    "*"sv,
    "&&"sv,
    "<<"sv,
    "\xC2\xA0 "sv,
    "\xE3\x80\x80\n"sv,
    " \xC2\x85"sv,
    "\x0B\x0B"sv,

    "\xF4\x8F\xB8\x80"sv,
    "\xF4\x8F\xBC\x8B"sv,

    // The rare ones: bytes 0xFE and 0xFF.
    "\xFF"sv,
    "\xE2\x82"sv,
};
static_assert(std::size(kPieces) == 0x40);
constexpr std::string_view kRareInvalid[] = {"\x80"sv, "\xC0\x80"sv, "\xED\xA0\x80"sv,
                                             "\xF4\x90\x80\x80"sv};

// With `rare` false, the bytes of the rare pieces pick common ones too.
std::string Expand(std::string_view data, bool rare) {
  constexpr unsigned char kCommon = 0x3E;  // the pieces before the rare ones
  std::string text;
  for (const char c : data) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x40 && b < 0x80) {
      text.push_back(c);
    } else if (b < kCommon) {
      text.append(kPieces[b]);
    } else if (!rare) {
      text.append(kPieces[b % kCommon]);
    } else if (b < 0x40) {
      text.append(kRareInvalid[b & 3]);
    } else if (b < 0xFE) {
      text.append(kPieces[(b - 0x80) % kCommon]);
    } else {
      text.append(kPieces[kCommon + (b & 1)]);
    }
  }
  return text;
}

// The field values of message m: cut from the input at places that move with m, then expanded.
plan::Entry MakeEntry(std::string_view data, size_t m, bool rare) {
  plan::Entry entry;
  size_t at = m * 11;
  for (const plan::Field& field : plan::kFields) {
    const size_t from = data.empty() ? 0 : at % data.size();
    const size_t len = (at / 3 + m) % 9;
    entry.*field.member = Expand(data.substr(from, len), rare);
    at = at * 5 + 7;
  }
  return entry;
}

// The one-pass conversion takes a message of valid UTF-8, and gives what the parse gives.
void CheckBody(const event::MessageContent& content) {
  std::string fast;
  if (!event::AppendOwnMarkupPlain(content.formattedBody, fast)) std::abort();
  html::TrimWhiteSpace(fast, 0);
  if (fast != content.body || fast != event::HtmlToPlainByParse(content.formattedBody)) {
    std::abort();
  }
}

// One field set to a private character the shield uses changes no other field's text.
void CheckFieldStaysItsOwn(const plan::Entry& entry, size_t m) {
  constexpr std::string_view kOwn[] = {"\xF4\x8F\xB8\x80"sv, "\xF4\x8F\xBC\x8B"sv,
                                       "\xF4\x8F\xBE\x85"sv, "\xF4\x8F\xBE\xA0"sv,
                                       "\xF4\x8F\xB0\x81"sv};
  const plan::Field& field = plan::kFields[m % plan::kFields.size()];
  if (!testsupport::OnlyItsOwnPartChanges(entry, field, kOwn[m % std::size(kOwn)])) std::abort();
}

void CheckSplit(const plan::Entries& today, const plan::Entries& nextDay) {
  constexpr size_t kBudget = 2200;
  auto groups = plan::PlanGroups(today, nextDay, kBudget);
  auto parts = plan::Split(today, nextDay, kBudget);
  if (groups.has_value() != parts.has_value()) std::abort();
  if (!groups.has_value()) return;
  if (groups->size() != parts->size()) std::abort();
  for (size_t p = 0; p < parts->size(); ++p) {
    const plan::Group& g = (*groups)[p];
    const event::MessageContent& part = (*parts)[p];
    if (event::CanonicalSize(part) != g.size || g.size > kBudget) std::abort();
    plan::Entries t, n;
    for (size_t i = g.begin; i < g.end; ++i) {
      (i < today.size() ? t : n).push_back(i < today.size() ? today[i] : nextDay[i - today.size()]);
    }
    if (!(part == event::Render(plan::Compose(t, n)))) std::abort();
    if (part.body != event::HtmlToPlainByParse(part.formattedBody)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  plan::Entries entries;
  for (size_t m = 0; m < kMessagesPerInput; ++m) {
    const plan::Entries one(1, MakeEntry(input, m, false));
    // Today's section alone, the next day's alone, and now and then both.
    const bool today = m % 2 == 0, nextDay = m % 2 == 1 || m % 8 == 0;
    CheckBody(event::Render(
        plan::Compose(today ? one : plan::Entries{}, nextDay ? one : plan::Entries{})));
    CheckFieldStaysItsOwn(one[0], m);
    if (entries.size() < 10) entries.push_back(MakeEntry(input, m, true));
  }
  CheckSplit(plan::Entries(entries.begin(), entries.begin() + 4),
             plan::Entries(entries.begin() + 4, entries.end()));
  return 0;
}
