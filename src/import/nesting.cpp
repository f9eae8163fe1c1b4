#include "import/nesting.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/ascii.h"

// The scan follows the HTML5 tokenizer where it decides what is a tag (comments, attribute
// values in quotes, raw text and script data), so that it sees every start tag the parse sees
// and no end tag the parse does not. The tree construction it follows only where that is sure
// to close an element: an end tag closes the element on top of the scan's stack, and the few
// inferred end tags below close what the parse closes as well. Everything else it leaves open,
// which can only make the bound larger. Where the parse's reading is not sure from the tags
// (raw text inside select or svg, CDATA in svg or MathML, noscript, plaintext), the rest of the
// page is counted as if no element ever closed.

namespace import {
namespace {

using std::string_view;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool In(string_view name, std::initializer_list<string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A tag name of ASCII letters, digits and "-_:." ("o:p" of a word processor's pages): the parse
// compares names of other bytes (NUL, bytes that are not UTF-8) in its own way, so an end tag
// with such a name closes nothing here.
bool IsPlainName(string_view n) {
  return std::all_of(n.begin(), n.end(), [](char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
  });
}

// Elements that never stay open.
bool IsVoid(string_view n) {
  return In(n, {"area", "base", "basefont", "bgsound", "br", "embed", "frame", "hr", "image", "img",
                "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// The parse makes these once and merges later start tags into them: counted in the bound's
// start, never as records.
bool IsDocumentFrame(string_view n) { return In(n, {"html", "head", "body"}); }

// Start tags that close an open p.
bool ClosesP(string_view n) {
  return In(
      n, {"address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
          "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",
          "main",    "menu",    "nav",      "ol",         "p",      "section", "summary", "ul",
          "h1",      "h2",      "h3",       "h4",         "h5",     "h6",      "pre",     "listing",
          "form",    "hr",      "xmp",      "li",         "dd",     "dt"});
}

// Where the parse may ignore start tags or read raw text as tags: no inferred end tags there.
bool IsOtherContext(string_view n) {
  return In(n, {"select", "svg", "math", "frameset", "template"});
}

bool IsRawText(string_view n) {
  return In(n, {"style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// The records an end tag of a table's part passes on the way to its element: the parts inside it,
// which it closes with it. It closes other elements too, but they may be open where the table's
// part is not (a td that the parse left out, outside a table, below a p that it kept).
bool PassedBy(string_view end, string_view n) {
  if (end == "tr") return In(n, {"td", "th"});
  if (In(end, {"tbody", "thead", "tfoot"})) return In(n, {"td", "th", "tr"});
  if (end == "table") {
    return In(n, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup", "col"});
  }
  return false;
}

bool StartsWithTag(string_view html, size_t at, string_view prefix, string_view name) {
  const size_t end = at + prefix.size() + name.size();
  return end < html.size() && html.substr(at, prefix.size()) == prefix &&
         text::EqualsIgnoreCase(html.substr(at + prefix.size(), name.size()), name) &&
         (IsSpace(html[end]) || html[end] == '/' || html[end] == '>');
}

class Scan {
 public:
  Scan(string_view html, size_t limit) : html_(html), limit_(limit) {}

  size_t Run() {
    size_t i = 0;
    while (deepest_ <= limit_) {
      i = html_.find('<', i);
      if (i == string_view::npos || ++i >= html_.size()) break;
      const char c = html_[i];
      if (c == '!') {
        i = MarkupDeclaration(i + 1);
      } else if (c == '?') {
        i = BogusComment(i);
      } else if (c == '/' && i + 1 < html_.size() && IsAlpha(html_[i + 1])) {
        i = Tag(i + 1, false);
      } else if (c == '/' && i + 1 < html_.size()) {
        i = html_[i + 1] == '>' ? i + 2 : BogusComment(i);
      } else if (IsAlpha(c)) {
        i = Tag(i, true);
      }
    }
    return deepest_;
  }

 private:
  struct Open {
    std::string name;
    size_t weight;
  };

  size_t BogusComment(size_t i) const {
    const size_t end = html_.find('>', i);
    return end == string_view::npos ? html_.size() : end + 1;
  }

  size_t MarkupDeclaration(size_t i) {
    if (html_.substr(i, 2) == "--") {
      i += 2;
      if (html_.substr(i, 1) == ">") return i + 1;
      if (html_.substr(i, 2) == "->") return i + 2;
      const size_t dashes = html_.find("-->", i);
      const size_t bang = html_.find("--!>", i);
      return std::min(dashes == string_view::npos ? html_.size() : dashes + 3,
                      bang == string_view::npos ? html_.size() : bang + 4);
    }
    if (foreign_ > 0 && html_.substr(i, 7) == "[CDATA[") return Uncounted(i);
    return BogusComment(i);
  }

  // The rest of a tag after its name, as the tokenizer reads attributes; the index after its
  // ">", or npos when the page ends inside it (the parse then drops the tag).
  size_t TagEnd(size_t j, bool& selfClosing) const {
    const size_t n = html_.size();
    for (;;) {
      while (j < n && IsSpace(html_[j])) ++j;
      if (j >= n) return string_view::npos;
      if (html_[j] == '>') return j + 1;
      if (html_[j] == '/') {
        selfClosing = j + 1 < n && html_[j + 1] == '>';
        ++j;
        continue;
      }
      selfClosing = false;
      ++j;  // the name's first character, whatever it is ("=" included)
      while (j < n && !IsSpace(html_[j]) && html_[j] != '/' && html_[j] != '>' && html_[j] != '=') {
        ++j;
      }
      while (j < n && IsSpace(html_[j])) ++j;
      if (j >= n) return string_view::npos;
      if (html_[j] != '=') continue;
      ++j;
      while (j < n && IsSpace(html_[j])) ++j;
      if (j >= n) return string_view::npos;
      if (html_[j] == '"' || html_[j] == '\'') {
        const size_t close = html_.find(html_[j], j + 1);
        if (close == string_view::npos) return string_view::npos;
        j = close + 1;
      } else if (html_[j] != '>') {
        while (j < n && !IsSpace(html_[j]) && html_[j] != '>') ++j;
      }
    }
  }

  size_t Tag(size_t i, bool start) {
    size_t j = i;
    while (j < html_.size() && !IsSpace(html_[j]) && html_[j] != '/' && html_[j] != '>') ++j;
    const std::string name = text::ToLowerAscii(html_.substr(i, j - i));
    bool selfClosing = false;
    const size_t end = TagEnd(j, selfClosing);
    if (end == string_view::npos) return html_.size();
    if (!start) {
      End(name);
      return end;
    }
    Start(name, selfClosing);
    if (name == "script") return other_ > 0 ? Uncounted(end) : ScriptEnd(end);
    if (name == "noscript" || name == "plaintext") return Uncounted(end);
    if (IsRawText(name)) return other_ > 0 ? Uncounted(end) : RawTextEnd(end, name);
    return end;
  }

  void Start(const std::string& name, bool selfClosing) {
    // In svg and MathML no element is void, and html, head and body are elements of their own.
    if (foreign_ == 0 && (IsVoid(name) || IsDocumentFrame(name))) return;
    if (other_ == 0) InferEnds(name);
    // <svg/> and <math/> outside other content are closed at once.
    if (selfClosing && other_ == 0 && (name == "svg" || name == "math")) return;
    Push(name);
  }

  // The end tags the parse infers at this start tag, where the element is on top: then the parse
  // closes it (or closed it before, or never opened it).
  void InferEnds(string_view name) {
    if (ClosesP(name)) PopIf({"p"});
    if (name == "li") PopIf({"li"});
    if (name == "dd" || name == "dt") PopIf({"dd", "dt"});
    if (name == "option" || name == "optgroup") PopIf({"option"});
    if (name == "td" || name == "th" || name == "tr") PopIf({"td", "th"});
    if (name == "tr") PopIf({"tr"});
  }

  void End(const std::string& name) {
    if (IsDocumentFrame(name) || name == "br" || open_.empty() || !IsPlainName(name)) return;
    if (open_.back().name == name) {
      Pop();
      return;
    }
    if (other_ > 0 || !PassedBy(name, "td")) return;
    size_t at = open_.size();
    while (at > 0 && open_[at - 1].name != name && PassedBy(name, open_[at - 1].name)) --at;
    if (at == 0 || open_[at - 1].name != name) return;
    while (open_.size() >= at) Pop();
  }

  void Push(const std::string& name) {
    const size_t weight = name == "table" ? 3 : 1;  // and the tbody and tr it may imply
    open_.push_back({name, weight});
    depth_ += weight;
    deepest_ = std::max(deepest_, depth_);
    if (IsOtherContext(name)) ++other_;
    if (name == "svg" || name == "math") ++foreign_;
  }

  void Pop() {
    const Open& top = open_.back();
    depth_ -= top.weight;
    if (IsOtherContext(top.name)) --other_;
    if (top.name == "svg" || top.name == "math") --foreign_;
    open_.pop_back();
  }

  void PopIf(std::initializer_list<string_view> names) {
    if (!open_.empty() && In(open_.back().name, names)) Pop();
  }

  // Raw text ends at the first end tag of its element.
  size_t RawTextEnd(size_t i, string_view name) const {
    for (i = html_.find("</", i); i != string_view::npos; i = html_.find("</", i + 1)) {
      if (StartsWithTag(html_, i, "</", name)) return i;
    }
    return html_.size();
  }

  // Script data ends at the first </script that is not inside "<!--<script" ... "</script".
  size_t ScriptEnd(size_t i) const {
    enum { kData, kEscaped, kDoubleEscaped } state = kData;
    for (; i < html_.size(); ++i) {
      if (StartsWithTag(html_, i, "</", "script")) {
        if (state != kDoubleEscaped) return i;
        state = kEscaped;
      } else if (state == kData && html_.substr(i, 4) == "<!--") {
        state = kEscaped;
        i += 1;  // the dashes may end it again at once ("<!-->")
      } else if (state == kEscaped && StartsWithTag(html_, i, "<", "script")) {
        state = kDoubleEscaped;
      } else if (state != kData && html_.substr(i, 3) == "-->") {
        state = kData;
      }
    }
    return html_.size();
  }

  // From i on, every start tag counts and no element closes.
  size_t Uncounted(size_t i) {
    for (i = html_.find('<', i); i != string_view::npos && deepest_ <= limit_;
         i = html_.find('<', i + 1)) {
      if (i + 1 == html_.size() || !IsAlpha(html_[i + 1])) continue;
      size_t j = i + 1;
      while (j < html_.size() && !IsSpace(html_[j]) && html_[j] != '/' && html_[j] != '>') ++j;
      const std::string name = text::ToLowerAscii(html_.substr(i + 1, j - i - 1));
      depth_ += name == "table" ? 3 : 1;
      deepest_ = std::max(deepest_, depth_);
    }
    return html_.size();
  }

  string_view html_;
  size_t limit_;
  size_t depth_ = 3;  // html, head or body
  size_t deepest_ = 3;
  std::vector<Open> open_;
  size_t other_ = 0;    // records of IsOtherContext elements
  size_t foreign_ = 0;  // records of svg and math
};

}  // namespace

size_t NestingBound(string_view html, size_t limit) { return Scan(html, limit).Run(); }

}  // namespace import
