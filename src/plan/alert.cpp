/*
 * Turns the changes of a plan into lines of text and packs them into one message of limited size.
 * A change becomes a line from its shortened field values, and the line becomes a Piece that holds
 * it as HTML and as plain text. ComposeAlert appends pieces while their canonical sizes fit the
 * budget, keeping room for a closing count of the lines left out. The field indexes, kNames and
 * kFields must stay in one order, since a single number is used for all of them.
 */
#include "plan/alert.h"

#include <array>
#include <string_view>
#include <vector>

#include "json/writer.h"
#include "plan/compose.h"
#include "plan/table.h"
#include "text/utf8.h"

namespace plan {
namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";   // " → "
constexpr std::string_view kDash = " \xE2\x80\x93 ";    // " – "
constexpr std::string_view kNone = "\xE2\x80\x93";      // "–": an empty value
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

// How an alert names each field, in the order of kFields.
constexpr std::array<std::string_view, kFields.size()> kNames = {
    "Stunde", "Klasse", "Vertretung", "Lehrer", "Fach", "Raum", "Hinweis"};
// These index both kNames and kFields, so a field moved in one place has to move in all three.
enum FieldIndex : std::uint8_t { kHour, kClass, kRepresentative, kTeacher, kSubject, kRoom, kNote };

// Derives the index from the address, so field must refer to an element of kFields itself; a copy
// would give a meaningless distance.
size_t IndexOf(const Field& field) { return static_cast<size_t>(&field - kFields.data()); }

// A value on one line, at most kAlertValueCharacters long.
std::string Shortened(std::string_view value) {
  std::string line = OneLine(value);
  size_t i = 0;
  for (size_t n = 0; i < line.size() && n < kAlertValueCharacters; ++n) {
    // Steps by whole characters, so the cut never splits an "ü" of two bytes. The minimum of 1
    // keeps the loop moving where the length comes back as 0.
    i += std::max<size_t>(text::Utf8SequenceLength(line, i), 1);
  }
  // A value of exactly 80 characters ends the loop at the end of the line and stays whole; the
  // mark is added from 81 on.
  if (i < line.size()) {
    line.resize(i);
    line += kEllipsis;
  }
  return line;
}

std::string HourText(std::string_view hour) {
  std::string text = Shortened(hour);
  // Only the last character decides: "3" becomes "3. Stunde", while "3.-4. Std" stays as it is.
  if (!text.empty() && text.back() >= '0' && text.back() <= '9') text += ". Stunde";
  return text;
}

// A shown value of an entry, or "" for a hidden or empty one.
std::string Value(const Entry& entry, size_t f, FieldSet hidden) {
  if (hidden.Has(kFields[f])) return {};
  return f == kHour ? HourText(entry.hour) : Shortened(entry.*kFields[f].member);
}

void Join(std::string& out, std::string_view separator, std::string_view part) {
  // Skipping empty parts before the separator is written keeps hidden and empty fields from
  // leaving stray commas.
  if (part.empty()) return;
  if (!out.empty()) out += separator;
  out += part;
}

// "3. Stunde, 7b" and, unless it changed, the subject.
std::string Identity(const Entry& entry, FieldSet hidden, bool withSubject) {
  std::string out;
  Join(out, ", ", Value(entry, kHour, hidden));
  Join(out, ", ", Value(entry, kClass, hidden));
  if (withSubject) Join(out, ", ", Value(entry, kSubject, hidden));
  return out;
}

std::string Described(const Entry& entry, FieldSet hidden) {
  std::string out = Identity(entry, hidden, true);
  const std::string room = Value(entry, kRoom, hidden);
  if (!room.empty()) Join(out, ", ", "Raum " + room);
  // These values need their field's name to be understood, so they are gathered apart and set off
  // by a dash. Join drops the dash when either side is empty, so an entry with only a note reads
  // "Hinweis: ...".
  std::string rest;
  for (const size_t f : {kRepresentative, kTeacher, kNote}) {
    const std::string value = Value(entry, f, hidden);
    if (!value.empty()) Join(rest, ", ", std::string(kNames[f]) + ": " + value);
  }
  Join(out, kDash, rest);
  return out;
}

std::string ChangeText(const FieldChange& change) {
  // An empty side is drawn as a dash, so a note that was added reads "Hinweis – → x".
  const auto shown = [](const std::string& v) { return v.empty() ? std::string(kNone) : v; };
  const size_t f = IndexOf(*change.field);
  return std::string(kNames[f]) + " " + shown(Shortened(change.before)) + std::string(kArrow) +
         shown(Shortened(change.after));
}

std::string_view KindWord(Change::Kind kind) {
  switch (kind) {
    case Change::Kind::kNew:
      return "Neu:";
    case Change::Kind::kChanged:
      return "Ge\xC3\xA4ndert:";
    case Change::Kind::kGone:
      break;
  }
  // Reached through the break of kGone, so the function returns a word on every path.
  return "Nicht mehr im Plan:";
}

// The text of a line after its kind word.
std::string LineText(const Change& change, FieldSet hidden) {
  if (change.kind != Change::Kind::kChanged) return Described(change.entry, hidden);
  bool subjectChanged = false;
  std::string changes;
  for (const FieldChange& field : change.fields) {
    // A changed subject already stands in the list as before and after, so the identity leaves it
    // out.
    subjectChanged = subjectChanged || IndexOf(*field.field) == kSubject;
    Join(changes, ", ", ChangeText(field));
  }
  std::string out = Identity(change.entry, hidden, !subjectChanged);
  // With hour, class and subject all hidden or empty there is nothing to introduce, and the
  // changes stand alone.
  if (!out.empty()) out += ':';
  Join(out, " ", changes);
  return out;
}

// A run of the alert: its HTML and its plain text, with their canonical sizes.
struct Piece {
  std::string html, plain;
  // Counts the texts as they are in JSON, where a line break takes two bytes. Escaping goes
  // character by character, so the sizes of pieces add up to the size of their joined text.
  size_t Bytes() const {
    return json::CanonicalEscapedSize(html) + json::CanonicalEscapedSize(plain);
  }
};

Piece LinePiece(const Change& change, FieldSet hidden) {
  const std::string_view word = KindWord(change.kind);
  const std::string text = LineText(change, hidden);
  // The break comes before the line, not after it, so the last line leaves none behind.
  Piece piece{"<br><b>", "\n"};
  piece.html.append(word).append("</b> ");
  // Only the HTML is escaped; the plain text keeps a "&" as it is.
  AppendEscaped(piece.html, text);
  piece.plain.append(word).append(" ").append(text);
  return piece;
}

Piece HeadingPiece(bool nextDay, bool first) {
  // The literal is split after \xA4 because the "c" that follows is a hex digit and would be read
  // as part of the escape.
  const std::string heading =
      std::string("\xC3\x84nderung im Vertretungsplan ") + (nextDay ? "(n\xC3\xA4"
                                                                      "chster Schultag)"
                                                                    : "(heute)");
  return {(first ? "" : "<br><br>") + ("<b>" + heading + "</b>"), (first ? "" : "\n\n") + heading};
}

Piece LeftOutPiece(size_t count) {
  const std::string text = std::string(kEllipsis) + " und " + std::to_string(count) +
                           (count == 1 ? " weitere \xC3\x84nderung" : " weitere \xC3\x84nderungen");
  return {"<br>" + text, "\n" + text};
}

}  // namespace

std::string AlertLine(const Change& change, FieldSet hidden) {
  // Drops the line break that LinePiece puts in front.
  return LinePiece(change, hidden).plain.substr(1);
}

std::optional<event::MessageContent> ComposeAlert(const Changes& today, const Changes& nextDay,
                                                  FieldSet hidden, size_t budget) {
  const size_t total = today.size() + nextDay.size();
  if (total == 0) return std::nullopt;
  // What a content adds besides its two texts.
  const Piece sample{"<b>a</b>", "a"};
  // The sample has bold markup as an alert has, so the frame is measured on a content of the same
  // form.
  const size_t frame =
      event::CanonicalSize(event::MakeContent(sample.html, sample.plain)) - sample.Bytes();
  // Sized for the largest count possible. A smaller one has no more digits, so the real count line
  // never needs more than this.
  const size_t reserve = LeftOutPiece(total).Bytes();
  Piece out;
  size_t size = frame, shown = 0;
  bool full = false;
  for (const bool isNextDay : {false, true}) {
    const Changes& changes = isNextDay ? nextDay : today;
    // Once full is set the next day is not begun either; otherwise a shorter line could slip in
    // behind one that was left out.
    for (size_t i = 0; i < changes.size() && !full; ++i) {
      Piece piece = LinePiece(changes[i], hidden);
      // The heading is measured together with its first line, so it is never written without a
      // line below it.
      if (i == 0) {
        Piece heading = HeadingPiece(isNextDay, out.html.empty());
        piece = {heading.html + piece.html, heading.plain + piece.plain};
      }
      const size_t bytes = piece.Bytes();
      // The last line may take the room kept for the count of those left out.
      const bool last = shown + 1 == total;
      // After a line that is not the last, size plus reserve is still within the budget. With a
      // budget of 1500, a size of 1000 and a reserve of 60, a line of 450 is refused at 1510, but
      // accepted at 1450 if it is the last.
      if (size + bytes + (last ? 0 : reserve) > budget) {
        full = true;
        break;
      }
      out.html += piece.html;
      out.plain += piece.plain;
      size += bytes;
      ++shown;
    }
  }
  if (shown < total) {
    const Piece leftOut = LeftOutPiece(total - shown);
    out.html += leftOut.html;
    out.plain += leftOut.plain;
  }
  return event::MakeContent(std::move(out.html), std::move(out.plain));
}

}  // namespace plan
