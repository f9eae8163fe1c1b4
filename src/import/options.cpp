/*
 * Turns the command line into Options in one pass over the words. ParseOptions sorts each word
 * into a flag, an option with a value or a page, and hands such an option with its next word to
 * Take, which stores the value or refuses it. A refused value ends the pass with an error, a
 * malformed line with an empty optional.
 */
#include "import/options.h"

#include "text/quote.h"

namespace import {
namespace {

error::Result<void> Take(Options& o, const std::string& option, const std::string& value) {
  if (option == "--date") {
    o.date = ParseIsoDate(value);
    if (!o.date)
      return error::Error("--date " + text::Quote(value) + " is not a date (YYYY-MM-DD)");
  } else if (option == "--column") {
    return o.reading.columns.Override(value);
  } else if (option == "--inline-header") {
    const auto target = TargetNamed(value);
    if (!target || *target == Target::kKind || *target == Target::kDay) {
      return error::Error("--inline-header " + text::Quote(value) +
                          ": give one of hour, class, representative, teacher, subject, room, "
                          "note");
    }
    o.reading.groupTarget = *target;
  } else if (option == "--settle") {
    // At most three digits reach stoi, so it can neither throw nor overflow; anything else becomes
    // -1 and fails the range check below, as 601 does.
    const bool digits = !value.empty() && value.size() <= 3 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    o.settleSeconds = digits ? std::stoi(value) : -1;
    if (o.settleSeconds < 0 || o.settleSeconds > 600) {
      return error::Error("--settle " + text::Quote(value) +
                          " is not a number of seconds (0 to 600)");
    }
  } else if (option == "--csv") {
    o.csv = value;
  } else {
    // Only -o is left here, since TakesValue lets no other word through; a word added there needs
    // its own branch here.
    o.planDir = value;
  }
  return {};
}

bool TakesValue(const std::string& word) {
  return word == "--date" || word == "--column" || word == "--inline-header" ||
         word == "--settle" || word == "--csv" || word == "-o";
}

}  // namespace

error::Result<std::optional<Options>> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool pagesOnly = false;  // after "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!pagesOnly && word == "--") {
      pagesOnly = true;
    } else if (!pagesOnly && word == "--news") {
      o.reading.news = true;
    } else if (!pagesOnly && TakesValue(word)) {
      if (i + 1 == args.size()) return std::optional<Options>();
      if (auto taken = Take(o, word, args[++i]); !taken) return taken.error();
    } else if (!pagesOnly && word.size() > 1 && word[0] == '-') {
      return std::optional<Options>();
    } else {
      o.pages.push_back(word);
    }
  }
  // Equal sides mean neither pages nor a CSV file, or both; exactly one source must be given.
  if (o.planDir.empty() || o.pages.empty() == !o.csv.has_value()) return std::optional<Options>();
  return std::optional<Options>(std::move(o));
}

}  // namespace import
