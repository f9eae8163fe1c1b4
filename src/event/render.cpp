#include "event/render.h"

#include "event/plain_text.h"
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

}  // namespace event
