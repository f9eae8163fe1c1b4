/*
 * Turns two lists of substitution entries into one HTML string of labelled, bold values.
 * ComposeMessage first adds up a size for both days and reserves it, then appends each day that
 * has entries as a heading followed by its entry blocks. A block is seven lines in fixed order,
 * and their values pass through the escaper, so the markup in the result comes from the constants
 * here. Nothing is kept between calls; the helpers append to the string they are given.
 */
#include "matrix-bot/compose.h"

#include <cstddef>
#include <string_view>

namespace matrixbot {
namespace {

constexpr std::string_view kTodayHeading = "<b>Vertretung - Heute</b>";
// The literal is broken after the byte A4 because a hex escape takes in all hex digits that follow
// it, and the c of "chster" is one.
constexpr std::string_view kNextDayHeading =
    "<br><b>Vertretung - N\xC3\xA4"
    "chster Tag</b>";
constexpr std::string_view kLineEnd = "</b>";
constexpr std::string_view kEntryEnd = "<br>";

constexpr std::string_view kHourOpener = "<br>Stunde: <b>";
constexpr std::string_view kClassOpener = "<br>Klasse: <b>";
constexpr std::string_view kRepresentativeOpener = "<br>Vertreter: <b>";
constexpr std::string_view kTeacherOpener = "<br>Lehrer: <b>";
constexpr std::string_view kSubjectOpener = "<br>Fach: <b>";
constexpr std::string_view kRoomOpener = "<br>Raum: <b>";
constexpr std::string_view kNoteOpener = "<br>Hinweis: <b>";

// The fixed bytes of one entry block: seven openers, seven line ends and the entry end.
constexpr std::size_t kEntryFixedBytes =
    kHourOpener.size() + kClassOpener.size() + kRepresentativeOpener.size() +
    kTeacherOpener.size() + kSubjectOpener.size() + kRoomOpener.size() + kNoteOpener.size() +
    7 * kLineEnd.size() + kEntryEnd.size();
// Openers 15 + 15 + 18 + 15 + 13 + 13 + 16 = 105, line ends 7 * 4 = 28, entry end 4. A change to
// any label stops the build here until the sum is updated.
static_assert(kEntryFixedBytes == 137);

// Appends value with & < > " ' replaced by their character references, in one pass, so a
// reference the value already holds reaches the reader as text.
void AppendEscaped(std::string& out, std::string_view value) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::string_view ref;
    switch (value[i]) {
      case '&':
        ref = "&amp;";
        break;
      case '<':
        ref = "&lt;";
        break;
      case '>':
        ref = "&gt;";
        break;
      case '"':
        ref = "&#34;";
        break;
      case '\'':
        ref = "&#39;";
        break;
      default:
        // Goes on with the for loop, so an ordinary byte just lengthens the run that is still to
        // be copied.
        continue;
    }
    // With a&b, the ampersand at i = 1 writes the run "a", then its reference, and the next run
    // starts at 2.
    out.append(value.data() + plainFrom, i - plainFrom);
    out.append(ref);
    plainFrom = i + 1;
  }
  // The rest after the last replaced character; a value without any is copied here in one piece.
  out.append(value.data() + plainFrom, value.size() - plainFrom);
}

void AppendLine(std::string& out, std::string_view opener, std::string_view value) {
  out.append(opener);
  AppendEscaped(out, value);
  out.append(kLineEnd);
}

void AppendEntry(std::string& out, const Representation& r) {
  AppendLine(out, kHourOpener, r.Hour);
  AppendLine(out, kClassOpener, r.Class);
  AppendLine(out, kRepresentativeOpener, r.Representative);
  AppendLine(out, kTeacherOpener, r.Teacher);
  AppendLine(out, kSubjectOpener, r.Subject);
  AppendLine(out, kRoomOpener, r.Room);
  AppendLine(out, kNoteOpener, r.Note);
  out.append(kEntryEnd);
}

// The size of a section before escaping; escaping only grows it, so this is a lower bound.
std::size_t SectionSize(std::string_view heading, const Representations& list) {
  // Matches the early return in AppendSection: a day without entries has no heading either, so it
  // adds no bytes.
  if (list.empty()) return 0;
  std::size_t size = heading.size() + list.size() * kEntryFixedBytes;
  for (const Representation& r : list) {
    size += r.Hour.size() + r.Class.size() + r.Representative.size() + r.Teacher.size() +
            r.Subject.size() + r.Room.size() + r.Note.size();
  }
  return size;
}

void AppendSection(std::string& out, std::string_view heading, const Representations& list) {
  if (list.empty()) return;
  out.append(heading);
  for (const Representation& r : list) AppendEntry(out, r);
}

}  // namespace

std::string ComposeMessage(const Representations& todayRepresentation,
                           const Representations& nextDayRepresentation) {
  std::string msg;
  // If escaping makes the text longer than this, the string grows as usual; the reserve saves
  // reallocations and does not limit the result.
  msg.reserve(SectionSize(kTodayHeading, todayRepresentation) +
              SectionSize(kNextDayHeading, nextDayRepresentation));
  AppendSection(msg, kTodayHeading, todayRepresentation);
  AppendSection(msg, kNextDayHeading, nextDayRepresentation);
  return msg;
}

}  // namespace matrixbot
