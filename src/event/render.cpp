#include "event/render.h"

#include "event/own_markup.h"
#include "event/plain_text.h"
#include "html/whitespace.h"
#include "json/writer.h"

namespace event {
namespace {

constexpr std::string_view kMsgType = "m.text";
constexpr std::string_view kHtmlFormat = "org.matrix.custom.html";

std::string LineFeedsToBreaks(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
    html.append(text.substr(0, lf)).append("<br>");
    text.remove_prefix(lf + 1);
  }
  html.append(text);
  return html;
}

// Bytes of a member "key":value in canonical JSON.
std::size_t MemberSize(std::string_view key, std::string_view value) {
  return json::CanonicalEscapedSize(key) + json::CanonicalEscapedSize(value) + 5;
}

// The content from the message's HTML and its plain text. The HTML of an empty message is empty,
// and so is its plain text: the content is the empty body alone.
MessageContent ContentOf(std::string html, std::string plain) {
  if (plain == html) return {std::string(kMsgType), std::move(plain), {}, {}};
  return {std::string(kMsgType), std::move(plain), std::string(kHtmlFormat), std::move(html)};
}

}  // namespace

MessageContent Render(std::string_view msg) {
  std::string html = LineFeedsToBreaks(msg);
  std::string plain = HtmlToPlain(html);
  return ContentOf(std::move(html), std::move(plain));
}

std::string ToJson(const MessageContent& content) {
  return json::ObjectWriter()
      .OptionalString("msgtype", content.msgType)
      .String("body", content.body)
      .OptionalString("format", content.format)
      .OptionalString("formatted_body", content.formattedBody)
      .Finish();
}

std::size_t CanonicalSize(const MessageContent& content) {
  // Sorted keys: body, format, formatted_body, msgtype. Empty optional members are not sent.
  std::size_t n = 2 + MemberSize("body", content.body);
  if (!content.format.empty()) n += 1 + MemberSize("format", content.format);
  if (!content.formattedBody.empty()) n += 1 + MemberSize("formatted_body", content.formattedBody);
  if (!content.msgType.empty()) n += 1 + MemberSize("msgtype", content.msgType);
  return n;
}

std::size_t MessagePieces::Add(std::string_view piece) {
  const std::size_t htmlFrom = html_.size(), plainFrom = plain_.size();
  html_.append(LineFeedsToBreaks(piece));
  const std::string_view html = std::string_view(html_).substr(htmlFrom);
  if (!AppendOwnMarkupPlain(html, plain_)) {
    plain_.resize(plainFrom);
    plain_.append(PieceToPlainByParse(html));
  }
  const std::string_view plain = std::string_view(plain_).substr(plainFrom);
  Piece p;
  p.size.bytes = json::CanonicalEscapedSize(html) + json::CanonicalEscapedSize(plain);
  p.htmlEnd = html_.size();
  p.plainEnd = plain_.size();
  pieces_.push_back(p);
  return pieces_.size() - 1;
}

MessageContent MessagePieces::Render(std::initializer_list<Run> runs) const {
  const auto htmlFrom = [&](std::size_t i) { return i == 0 ? 0 : pieces_[i - 1].htmlEnd; };
  const auto plainFrom = [&](std::size_t i) { return i == 0 ? 0 : pieces_[i - 1].plainEnd; };
  std::size_t htmlSize = 0;
  for (const Run& run : runs) {
    if (run.end > run.begin) htmlSize += pieces_[run.end - 1].htmlEnd - htmlFrom(run.begin);
  }
  std::string html, plain;
  html.reserve(htmlSize);
  plain.reserve(htmlSize);
  for (const Run& run : runs) {
    if (run.begin == run.end) continue;
    html.append(html_, htmlFrom(run.begin), pieces_[run.end - 1].htmlEnd - htmlFrom(run.begin));
    plain.append(plain_, plainFrom(run.begin),
                 pieces_[run.end - 1].plainEnd - plainFrom(run.begin));
  }
  html::TrimWhiteSpace(plain, 0);
  return ContentOf(std::move(html), std::move(plain));
}

}  // namespace event
