// The plain text of our own markup in one pass, without a parse. What the parse does with that
// markup: a <b> element gives "**", its content trimmed of White_Space, "**"; <br> gives an LF;
// the five references give their characters; in text a tab is four spaces, CR (alone or before an
// LF), LF and NUL vanish; every other character stays, the controls and noncharacters too, which
// the shield keeps from the parser.
#include "event/own_markup.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "html/whitespace.h"
#include "text/utf8.h"

namespace event {
namespace {

constexpr std::string_view kBoldMark = "**";

// ASCII bytes that stand for themselves in the plain text: all but < & and tab, CR, LF, NUL.
constexpr std::array<bool, 256> MakeCopied() {
  std::array<bool, 256> copied{};
  for (int b = 0; b < 0x80; ++b) copied[b] = true;
  for (const unsigned char b : {'<', '&', '\t', '\r', '\n', '\0'}) copied[b] = false;
  return copied;
}
constexpr std::array<bool, 256> kCopied = MakeCopied();

class OwnMarkupToPlain {
 public:
  OwnMarkupToPlain(std::string_view html, std::string& out) : html_(html), out_(out) {}

  bool Run() {
    out_.reserve(out_.size() + html_.size());
    for (;;) {
      SkipCopied();
      if (i_ == html_.size()) break;
      const std::size_t len = text::Utf8SequenceLength(html_, i_);
      if (len > 1) {
        i_ += len;  // a character that stays: part of the run
        continue;
      }
      Flush();
      if (len == 0 || !Special()) return false;
      runFrom_ = i_;
    }
    Flush();
    return !inBold_;
  }

 private:
  void SkipCopied() {
    const auto* p = reinterpret_cast<const unsigned char*>(html_.data());
    while (i_ < html_.size() && kCopied[p[i_]]) ++i_;
  }

  void Flush() { out_.append(html_.data() + runFrom_, i_ - runFrom_); }

  bool At(std::string_view s) const { return html_.substr(i_, s.size()) == s; }

  // The ASCII byte at i_ that is not copied: consumed with what it starts. False when it starts
  // nothing of our markup.
  bool Special() {
    switch (html_[i_]) {
      case '<':
        return Tag();
      case '&':
        for (const Reference& r : kReferences) {
          if (At(r.text)) {
            out_.push_back(r.character);
            i_ += r.text.size();
            return true;
          }
        }
        return false;
      case '\t':
        out_.append(4, ' ');
        break;
      default:  // CR, LF, NUL
        break;
    }
    ++i_;
    return true;
  }

  bool Tag() {
    if (At(kBreak)) {
      out_.push_back('\n');
      i_ += kBreak.size();
    } else if (At(kBoldStart) && !inBold_) {
      out_.append(kBoldMark);
      boldFrom_ = out_.size();
      inBold_ = true;
      i_ += kBoldStart.size();
    } else if (At(kBoldEnd) && inBold_) {
      html::TrimWhiteSpace(out_, boldFrom_);
      out_.append(kBoldMark);
      inBold_ = false;
      i_ += kBoldEnd.size();
    } else {
      return false;
    }
    return true;
  }

  std::string_view html_;
  std::string& out_;
  std::size_t i_ = 0;
  std::size_t runFrom_ = 0;   // start of the run of characters not yet copied
  std::size_t boldFrom_ = 0;  // where the content of the open <b> begins in out_
  bool inBold_ = false;
};

}  // namespace

bool AppendOwnMarkupPlain(std::string_view html, std::string& out) {
  return OwnMarkupToPlain(html, out).Run();
}

}  // namespace event
