/*
 * Builds the lines of the checklist and hands each to the sink at once, ended by a line feed. Ok,
 * Warn, Fail and Note go through Write, which pads the status, flattens the text and masks the
 * secrets given to Conceal so far; the paste lines go to the sink directly. A secret must
 * therefore be concealed before the first line that could hold it.
 */
#include "check/checklist.h"

#include "http/redact.h"
#include "text/quote.h"

namespace check {

void Checklist::Ok(std::string_view text) { Write("ok", text, ""); }

void Checklist::Warn(std::string_view text, std::string_view advice) {
  Write("warning", text, advice);
}

void Checklist::Fail(std::string_view text, std::string_view advice) {
  // Stays set for the life of the list; later good lines do not take it back.
  failed_ = true;
  Write("FAIL", text, advice);
}

void Checklist::Paste(std::string_view line) {
  sink_(http::MaskSecrets(text::EscapeUnprintable(line), secrets_) + "\n");
}

void Checklist::PasteSecret(std::string_view line) { sink_(text::EscapeUnprintable(line) + "\n"); }

void Checklist::Conceal(std::string_view secret) {
  // An empty secret is not kept, as there is nothing in a line it could stand for.
  if (!secret.empty()) secrets_.emplace_back(secret);
}

void Checklist::Note(std::string_view text) { Write("note", text, ""); }

void Checklist::Write(std::string_view status, std::string_view text, std::string_view advice) {
  std::string line(status);
  line.resize(8, ' ');  // "warning" and one blank
  // The text alone is flattened here; the advice is appended as it is.
  line += OneLine(text);
  if (!advice.empty()) line += " " + std::string(advice);
  // Texts from the server and from the file stand in the line: nothing of them may break it.
  sink_(http::MaskSecrets(text::EscapeUnprintable(line), secrets_) + "\n");
}

std::string OneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    out += ' ';
  }
  return out;
}

}  // namespace check
