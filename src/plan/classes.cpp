/*
 * Splits the class field of an entry into names and tests them against a room's patterns. Names
 * and patterns lose their leading zeros through the same function and are compared without regard
 * to ASCII case, so both sides meet in one form. Matcher reads the patterns once and then takes
 * any number of fields, which is how a whole list is filtered. The message for a room without
 * entries uses the configured classes untouched.
 */
#include "plan/classes.h"

#include "plan/compose.h"
#include "text/ascii.h"

namespace plan {
namespace {

// The characters are listed one by one, so the split does not depend on a locale and bytes of a
// multi-byte character are never separators.
bool IsSeparator(char c) {
  return c == ',' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A class name without the zeros it begins with before a digit.
std::string_view WithoutLeadingZeros(std::string_view name) {
  while (name.size() >= 2 && name[0] == '0' && IsDigit(name[1])) name.remove_prefix(1);
  // A zero goes only while a digit follows it: "007b" becomes "7b", but "0" and "0a" stay.
  return name;
}

// Calls each(name) for every class the field names, without its leading zeros, in its own case.
template <typename F>
void ForEachClass(std::string_view classField, F each) {
  size_t i = 0;
  while (i < classField.size()) {
    if (IsSeparator(classField[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < classField.size() && !IsSeparator(classField[end])) ++end;
    // The part is never empty, since i stands on a character that is no separator. The name is a
    // view into classField, so a callback that keeps it has to copy it.
    each(WithoutLeadingZeros(classField.substr(i, end - i)));
    i = end;
  }
}

// A pattern in its compared form: the name or the prefix, and whether it is a prefix.
struct Pattern {
  std::string text;
  bool prefix = false;

  bool Matches(std::string_view name) const {
    // A prefix needs a name at least as long, so "9*" matches "9" too; a plain pattern needs the
    // same length, so "5a" does not match "5ab".
    if (prefix ? name.size() < text.size() : name.size() != text.size()) return false;
    return text::EqualsIgnoreCase(name.substr(0, text.size()), text);
  }
};

Pattern ReadPattern(std::string_view pattern) {
  pattern = text::TrimAsciiSpace(pattern);
  const bool prefix = pattern.ends_with('*');
  // The star goes first, then the zeros: "010*" becomes the prefix "10".
  if (prefix) pattern.remove_suffix(1);
  return {text::ToLowerAscii(WithoutLeadingZeros(pattern)), prefix};
}

class Matcher {
 public:
  explicit Matcher(std::span<const std::string> patterns) {
    for (const std::string& p : patterns) patterns_.push_back(ReadPattern(p));
  }

  bool Matches(std::string_view classField) const {
    // Stays false when the field names no class, whatever the patterns are.
    bool found = false;
    ForEachClass(classField, [&](std::string_view name) {
      for (const Pattern& p : patterns_) found = found || p.Matches(name);
    });
    return found;
  }

 private:
  std::vector<Pattern> patterns_;
};

}  // namespace

std::vector<std::string> ClassNames(std::string_view classField) {
  std::vector<std::string> names;
  ForEachClass(classField,
               [&](std::string_view name) { names.push_back(text::ToLowerAscii(name)); });
  return names;
}

bool MatchesClasses(std::string_view classField, std::span<const std::string> patterns) {
  return Matcher(patterns).Matches(classField);
}

Entries EntriesForClasses(const Entries& list, std::span<const std::string> patterns) {
  // Built once before the loop, so the patterns are not read again for each entry.
  const Matcher matcher(patterns);
  Entries out;
  for (const Entry& entry : list) {
    if (matcher.Matches(entry.schoolClass)) out.push_back(entry);
  }
  return out;
}

event::MessageContent NoEntriesTodayMessage(std::span<const std::string> classes) {
  std::string names;
  for (const std::string& c : classes) {
    if (!names.empty()) names += ", ";
    names += c;
  }
  std::string msg = "Heute keine Vertretungen f\xC3\xBCr ";
  // The names are configured text going into HTML, so a "<" in them has to be escaped.
  AppendEscaped(msg, names);
  msg += '.';
  return event::Render(msg);
}

}  // namespace plan
