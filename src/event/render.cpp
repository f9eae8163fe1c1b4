#include "event/render.h"

#include "event/own_markup.h"
#include "event/plain_text.h"
#include "event/shield.h"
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

}  // namespace

MessageContent Render(std::string_view msg) {
  std::string html = LineFeedsToBreaks(msg);
  if (html.empty()) return {std::string(kMsgType), std::string(msg), {}, {}};
  std::string plain = HtmlToPlain(html);
  if (plain == html) return {std::string(kMsgType), std::move(plain), {}, {}};
  return {std::string(kMsgType), std::move(plain), std::string(kHtmlFormat), std::move(html)};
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

PieceSize MeasurePiece(std::string_view piece) {
  const std::string html = LineFeedsToBreaks(piece);
  PieceSize size;
  size.html = json::CanonicalEscapedSize(html);
  std::string plain;
  if (AppendOwnMarkupPlain(html, plain)) {
    size.plain = json::CanonicalEscapedSize(plain);
    size.plainUnshielded = NeedsShield(html)
                               ? json::CanonicalEscapedSize(PieceToPlainByParse(html, false))
                               : size.plain;
    return size;
  }
  size.holdsStandIn = HoldsStandIn(html);
  size.plain = json::CanonicalEscapedSize(PieceToPlainByParse(html, !size.holdsStandIn));
  size.plainUnshielded =
      size.holdsStandIn ? size.plain : json::CanonicalEscapedSize(PieceToPlainByParse(html, false));
  return size;
}

}  // namespace event
