// The plain-text body: our own markup in one pass (own_markup.h), anything else by the general
// conversion of an HTML document (html/plain_text.h).
#include "event/plain_text.h"

#include "event/own_markup.h"
#include "html/plain_text.h"
#include "html/whitespace.h"

namespace event {

std::string HtmlToPlain(std::string_view html) {
  std::string plain;
  if (!AppendOwnMarkupPlain(html, plain)) return HtmlToPlainByParse(html);
  html::TrimWhiteSpace(plain, 0);
  return plain;
}

std::string HtmlToPlainByParse(std::string_view html) { return html::ToPlainText(html); }

std::string PieceToPlainByParse(std::string_view piece) {
  // Between two letters the trimming of the document's ends stops before the piece.
  std::string framed;
  framed.reserve(piece.size() + 2);
  framed.append("x").append(piece).append("x");
  std::string plain = html::ToPlainText(framed);
  return plain.substr(1, plain.size() - 2);
}

}  // namespace event
