/*
 * Turns message HTML into the content of a Matrix message event, writes it as JSON and counts its
 * canonical size without writing it. Render derives the plain text from a whole message.
 * MessagePieces converts each piece once, in Add, and keeps running totals, so that RenderSized
 * can cut runs out of the stored texts and get their size by subtraction. Both ways end in
 * ContentOf, so they agree on when the HTML is sent.
 */
#include "event/render.h"

#include "event/own_markup.h"
#include "event/plain_text.h"
#include "html/whitespace.h"
#include "json/writer.h"

namespace event {
namespace {

constexpr std::string_view kMsgType = "m.text";
constexpr std::string_view kHtmlFormat = "org.matrix.custom.html";

// Appends text with each LF as <br>.
void AppendLineFeedsAsBreaks(std::string& html, std::string_view text) {
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
    html.append(text.substr(0, lf)).append("<br>");
    text.remove_prefix(lf + 1);
  }
  html.append(text);
}

std::string LineFeedsToBreaks(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  AppendLineFeedsAsBreaks(html, text);
  return html;
}

// Bytes of a member "key":value in canonical JSON.
std::size_t MemberSize(std::string_view key, std::string_view value) {
  // The 5 is the four quotes and the colon, which the escaped sizes leave out: "body":"" is 4 + 0
  // + 5 = 9 bytes.
  return json::CanonicalEscapedSize(key) + json::CanonicalEscapedSize(value) + 5;
}

// A member "key":value in canonical JSON of a value whose own size is known.
std::size_t MemberSizeOf(std::string_view key, std::size_t valueBytes) {
  return json::CanonicalEscapedSize(key) + valueBytes + 5;
}

// CanonicalSize of a content whose body and formatted_body have the given canonical sizes.
std::size_t ContentSize(const MessageContent& content, std::size_t bodyBytes,
                        std::size_t htmlBytes) {
  // Sorted keys: body, format, formatted_body, msgtype. Empty optional members are not sent.
  std::size_t n = 2 + MemberSizeOf("body", bodyBytes);
  // The body is always there, so each further member costs one comma. An empty body alone makes 2
  // + 9 = 11 bytes.
  if (!content.format.empty()) n += 1 + MemberSize("format", content.format);
  if (!content.formattedBody.empty()) n += 1 + MemberSizeOf("formatted_body", htmlBytes);
  if (!content.msgType.empty()) n += 1 + MemberSize("msgtype", content.msgType);
  return n;
}

// The content from the message's HTML and its plain text. The HTML of an empty message is empty,
// and so is its plain text: the content is the empty body alone.
MessageContent ContentOf(std::string html, std::string plain) {
  // With equal texts the HTML adds nothing, so the body goes alone. A message of two LFs is no
  // such case: its HTML is two breaks, its plain text is empty, and both are sent.
  if (plain == html) return {std::string(kMsgType), std::move(plain), {}, {}};
  return {std::string(kMsgType), std::move(plain), std::string(kHtmlFormat), std::move(html)};
}

}  // namespace

MessageContent Render(std::string_view msg) {
  std::string html = LineFeedsToBreaks(msg);
  std::string plain = HtmlToPlain(html);
  return ContentOf(std::move(html), std::move(plain));
}

MessageContent MakeContent(std::string html, std::string plain) {
  return ContentOf(std::move(html), std::move(plain));
}

json::ObjectWriter& WriteMessage(json::ObjectWriter& object, const MessageContent& content) {
  return object.OptionalString("msgtype", content.msgType)
      .String("body", content.body)
      .OptionalString("format", content.format)
      .OptionalString("formatted_body", content.formattedBody);
}

json::ObjectWriter& WriteExtras(json::ObjectWriter& object, const Extras& extras) {
  for (const Member& member : extras.members) object.Raw(member.key, member.json);
  if (extras.noMentions) object.Raw("m.mentions", "{}");
  return object;
}

std::string ToJson(const MessageContent& content, const Extras& extras) {
  json::ObjectWriter object;
  WriteMessage(object, content);
  return WriteExtras(object, extras).Finish();
}

std::size_t CanonicalSize(const MessageContent& content) {
  return ContentSize(content, json::CanonicalEscapedSize(content.body),
                     json::CanonicalEscapedSize(content.formattedBody));
}

std::size_t MessagePieces::Add(std::string_view piece) {
  const std::size_t htmlFrom = html_.size(), plainFrom = plain_.size();
  AppendLineFeedsAsBreaks(html_, piece);
  // A view into html_, which must not grow until the plain text is made.
  const std::string_view html = std::string_view(html_).substr(htmlFrom);
  if (!AppendOwnMarkupPlain(html, plain_)) {
    // Drops whatever the refused attempt appended, so that none of it stays in front of the parsed
    // text.
    plain_.resize(plainFrom);
    plain_.append(PieceToPlainByParse(html));
  }
  return Append(htmlFrom, plainFrom);
}

std::size_t MessagePieces::Add(std::string_view html, std::string_view plain) {
  const std::size_t htmlFrom = html_.size(), plainFrom = plain_.size();
  html_.append(html);
  plain_.append(plain);
  return Append(htmlFrom, plainFrom);
}

// Expects the new texts already at the ends of html_ and plain_, from the given offsets on. A
// first piece <b>H</b> with the plain text **H** has 8 + 5 = 13 bytes and leaves the totals at 8
// and 5; the same piece again brings them to 16 and 10.
std::size_t MessagePieces::Append(std::size_t htmlFrom, std::size_t plainFrom) {
  const std::size_t htmlBytes =
      json::CanonicalEscapedSize(std::string_view(html_).substr(htmlFrom));
  const std::size_t plainBytes =
      json::CanonicalEscapedSize(std::string_view(plain_).substr(plainFrom));
  Piece p;
  p.size.bytes = htmlBytes + plainBytes;
  p.htmlEnd = html_.size();
  p.plainEnd = plain_.size();
  p.htmlBytesEnd = (pieces_.empty() ? 0 : pieces_.back().htmlBytesEnd) + htmlBytes;
  p.plainBytesEnd = (pieces_.empty() ? 0 : pieces_.back().plainBytesEnd) + plainBytes;
  pieces_.push_back(p);
  return pieces_.size() - 1;
}

MessageContent MessagePieces::Render(std::initializer_list<Run> runs) const {
  return RenderSized(runs).content;
}

MessagePieces::Sized MessagePieces::RenderSized(std::initializer_list<Run> runs) const {
  // The totals ahead of piece i, zeros for the first, so that a run from the start needs no
  // special case.
  const auto before = [&](std::size_t i) { return i == 0 ? Piece{} : pieces_[i - 1]; };
  std::size_t htmlSize = 0, htmlBytes = 0, plainBytes = 0;
  for (const Run& run : runs) {
    // For the run {0, 0}, end - 1 would wrap around to a huge index.
    if (run.end <= run.begin) continue;
    const Piece& last = pieces_[run.end - 1];
    const Piece first = before(run.begin);
    // The run {1, 3} is the totals after piece 2 less those after piece 0.
    htmlSize += last.htmlEnd - first.htmlEnd;
    htmlBytes += last.htmlBytesEnd - first.htmlBytesEnd;
    plainBytes += last.plainBytesEnd - first.plainBytesEnd;
  }
  std::string html, plain;
  html.reserve(htmlSize);
  plain.reserve(htmlSize);
  for (const Run& run : runs) {
    if (run.end <= run.begin) continue;
    const Piece first = before(run.begin);
    html.append(html_, first.htmlEnd, pieces_[run.end - 1].htmlEnd - first.htmlEnd);
    plain.append(plain_, first.plainEnd, pieces_[run.end - 1].plainEnd - first.plainEnd);
  }
  // White space at the ends is whole characters, so what the trimming takes is what its own
  // size says.
  const std::string_view kept = html::TrimmedWhiteSpace(plain);
  const std::size_t keptFrom = static_cast<std::size_t>(kept.data() - plain.data());
  // An LF counts 2 bytes, as \n: of the 6 bytes of "\nab\n" the ends take 4, which leaves 2.
  plainBytes -= json::CanonicalEscapedSize(std::string_view(plain).substr(0, keptFrom)) +
                json::CanonicalEscapedSize(std::string_view(plain).substr(keptFrom + kept.size()));
  // The tail goes first, while keptFrom still counts from the untrimmed start.
  plain.resize(keptFrom + kept.size());
  plain.erase(0, keptFrom);
  Sized out{ContentOf(std::move(html), std::move(plain)), 0};
  // Comes after ContentOf, which may have dropped the HTML: formattedBody is then empty and
  // htmlBytes is not counted.
  out.size = ContentSize(out.content, plainBytes, htmlBytes);
  return out;
}

}  // namespace event
