// The plain text of an HTML document: an HTML5 parse, then one walk over the tree.
//
// The walk keeps its own stack of open elements instead of recursing, and the tree goes with its
// arena (gumbo_document.h), so the depth of a document is bounded only by memory.
#include "html/plain_text.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/gumbo_document.h"
#include "html/links.h"
#include "html/shield.h"
#include "html/whitespace.h"

namespace html {
namespace {

// Puts `prefix` before every line of out[from, end).
void PrefixLines(std::string& out, std::size_t from, std::string_view prefix) {
  std::string lines;
  lines.reserve(out.size() - from + prefix.size() * 2);
  lines.append(prefix);
  for (std::size_t i = from; i < out.size(); ++i) {
    lines.push_back(out[i]);
    if (out[i] == '\n') lines.append(prefix);
  }
  out.resize(from);
  out.append(lines);
}

// Indents every line of out[from, end) after the first by `width` spaces.
void IndentContinuation(std::string& out, std::size_t from, std::size_t width) {
  if (out.find('\n', from) == std::string::npos) return;
  std::string lines;
  lines.reserve(out.size() - from + width * 2);
  for (std::size_t i = from; i < out.size(); ++i) {
    lines.push_back(out[i]);
    if (out[i] == '\n') lines.append(width, ' ');
  }
  out.resize(from);
  out.append(lines);
}

void AppendText(std::string& out, const char* text, bool keepLineFeeds) {
  std::string_view rest(text);
  if (keepLineFeeds) {
    out.append(rest);
    return;
  }
  for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
    out.append(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
  }
  out.append(rest);
}

std::size_t DecimalDigits(std::uint64_t n) {
  std::size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The first number of an ordered list. The attribute is read as a browser reads an integer
// (leading white space skipped, digits up to the first other character); anything that does not
// give a number from 1 to 2^31 - 1 starts the list at 1.
std::uint64_t ListStart(const GumboNode& list) {
  const GumboAttribute* attr = gumbo_get_attribute(&list.v.element.attributes, "start");
  if (attr == nullptr) return 1;
  std::string_view v(attr->value);
  while (!v.empty() &&
         (v[0] == ' ' || v[0] == '\t' || v[0] == '\n' || v[0] == '\f' || v[0] == '\r')) {
    v.remove_prefix(1);
  }
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  std::uint64_t n = 0;
  std::size_t digits = 0;
  for (; digits < v.size() && v[digits] >= '0' && v[digits] <= '9'; ++digits) {
    n = n * 10 + static_cast<std::uint64_t>(v[digits] - '0');
    if (n > 0x7FFFFFFF) return 1;
  }
  return (digits == 0 || n == 0) ? 1 : n;
}

// Gumbo numbers the six heading tags in order.
bool IsHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

bool IsBlock(GumboTag tag) {
  if (IsHeading(tag)) return true;
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TABLE:
      return true;
    default:
      return false;
  }
}

// The mark written before and after the content of an inline element; empty for other tags.
std::string_view InlineMark(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
      return "**";
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
      return "_";
    case GUMBO_TAG_S:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_STRIKE:
      return "~~";
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
      return "`";
    default:
      return {};
  }
}

// What happens when all children of an open node are converted.
enum class Finish : std::uint8_t { kNothing, kSuffix, kBlockquote, kItem, kCodeBlock, kLink };

struct Frame {
  const GumboVector* children = nullptr;
  unsigned int next = 0;  // index of the next child to convert
  std::size_t start = 0;  // where the node's content begins in the output
  Finish finish = Finish::kNothing;
  bool childList = true;    // child-list conversion: block LFs, content trimmed
  bool inPre = false;       // text keeps its LFs
  bool lfAfter = false;     // a block element of a child list: one LF after its text
  bool itemsOnly = false;   // a list: only its li children give anything
  std::string_view suffix;  // kSuffix
  std::size_t indent = 0;   // kItem: spaces before each line after the first
  std::string_view href;    // kLink; empty when the element has none
  // Lists.
  std::uint64_t number = 0;  // the next item's number; 0 in an unordered list
  // Digits of the number the last child node would get; every number is padded to it.
  std::size_t width = 0;
  bool anyItem = false;
};

class TreeToPlainText {
 public:
  explicit TreeToPlainText(bool shielded) : shielded_(shielded) {}

  std::string Run(const GumboNode& document) {
    Frame root;
    root.children = &document.v.document.children;
    stack_.push_back(root);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.children->length) {
        Close(top);
        stack_.pop_back();
        continue;
      }
      Open(*static_cast<const GumboNode*>(top.children->data[top.next++]));
    }
    return std::move(out_);
  }

 private:
  void Open(const GumboNode& node) {
    Frame& parent = stack_.back();
    switch (node.type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        if (!parent.itemsOnly) AppendText(out_, node.v.text.text, parent.inPre);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        break;
      default:  // comments; the document node is never a child
        return;
    }
    if (parent.itemsOnly) {
      if (node.v.element.tag == GUMBO_TAG_LI) OpenItem(node, parent);
      return;
    }
    const bool block = parent.childList && IsBlock(node.v.element.tag);
    if (block) out_.push_back('\n');
    OpenElement(node, parent.inPre, block);
  }

  void OpenItem(const GumboNode& li, Frame& list) {
    if (list.anyItem) out_.push_back('\n');
    list.anyItem = true;
    if (list.number == 0) {
      out_.append("* ");
    } else {
      out_.append(std::to_string(list.number)).append(". ");
      out_.append(list.width - DecimalDigits(list.number), ' ');
      ++list.number;
    }
    Frame item = Content(li, list.inPre, false);
    item.finish = Finish::kItem;
    item.indent = list.width + 2;
    stack_.push_back(item);
  }

  [[nodiscard]] Frame Content(const GumboNode& element, bool inPre, bool lfAfter) const {
    Frame f;
    f.children = &element.v.element.children;
    f.start = out_.size();
    f.inPre = inPre;
    f.lfAfter = lfAfter;
    return f;
  }

  void Wrap(const GumboNode& element, bool inPre, bool lfAfter, std::string_view mark) {
    out_.append(mark);
    Frame f = Content(element, inPre, lfAfter);
    f.finish = Finish::kSuffix;
    f.suffix = mark;
    stack_.push_back(f);
  }

  void OpenElement(const GumboNode& element, bool inPre, bool lfAfter) {
    const GumboTag tag = element.v.element.tag;
    if (const std::string_view mark = InlineMark(tag); !mark.empty()) {
      return Wrap(element, inPre, lfAfter, mark);
    }
    if (IsHeading(tag)) return OpenHeading(element, inPre, lfAfter);
    switch (tag) {
      case GUMBO_TAG_BR:
        out_.push_back('\n');
        if (lfAfter) out_.push_back('\n');
        return;
      case GUMBO_TAG_HR:
        out_.append("\n---\n");
        if (lfAfter) out_.push_back('\n');
        return;
      case GUMBO_TAG_BLOCKQUOTE: {
        Frame f = Content(element, inPre, lfAfter);
        f.finish = Finish::kBlockquote;
        stack_.push_back(f);
        return;
      }
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        return OpenList(element, inPre, lfAfter);
      case GUMBO_TAG_PRE:
        return OpenCodeBlock(element, lfAfter);
      case GUMBO_TAG_A:
        return OpenLink(element, inPre, lfAfter);
      default:
        stack_.push_back(Content(element, inPre, lfAfter));
        return;
    }
  }

  void OpenHeading(const GumboNode& heading, bool inPre, bool lfAfter) {
    const auto level = static_cast<std::size_t>(heading.v.element.tag) - GUMBO_TAG_H1 + 1;
    out_.append(level, '#').push_back(' ');
    Frame f = Content(heading, inPre, lfAfter);
    f.childList = false;
    stack_.push_back(f);
  }

  void OpenList(const GumboNode& list, bool inPre, bool lfAfter) {
    Frame f = Content(list, inPre, lfAfter);
    f.childList = false;
    f.itemsOnly = true;
    if (list.v.element.tag == GUMBO_TAG_OL) {
      f.number = ListStart(list);
      f.width = DecimalDigits(f.number + f.children->length - 1);
    }
    stack_.push_back(f);
  }

  void OpenLink(const GumboNode& link, bool inPre, bool lfAfter) {
    Frame f = Content(link, inPre, lfAfter);
    f.finish = Finish::kLink;
    const GumboAttribute* href = gumbo_get_attribute(&link.v.element.attributes, "href");
    f.href = href != nullptr ? href->value : "";
    stack_.push_back(f);
  }

  void OpenCodeBlock(const GumboNode& pre, bool lfAfter) {
    const GumboVector& children = pre.v.element.children;
    const GumboNode* code = nullptr;
    if (children.length > 0) {
      const auto* first = static_cast<const GumboNode*>(children.data[0]);
      if (first->type == GUMBO_NODE_ELEMENT && first->v.element.tag == GUMBO_TAG_CODE) {
        code = first;
      }
    }
    std::string_view language;
    if (code != nullptr) {
      const GumboAttribute* cls = gumbo_get_attribute(&code->v.element.attributes, "class");
      constexpr std::string_view kPrefix = "language-";
      if (cls != nullptr && std::string_view(cls->value).starts_with(kPrefix)) {
        language = std::string_view(cls->value).substr(kPrefix.size());
      }
    }
    out_.append("```").append(language).push_back('\n');
    Frame f = Content(code != nullptr ? *code : pre, true, lfAfter);
    f.childList = false;
    f.finish = Finish::kCodeBlock;
    stack_.push_back(f);
  }

  void Close(const Frame& f) {
    if (f.childList) TrimWhiteSpace(out_, f.start, shielded_);
    switch (f.finish) {
      case Finish::kNothing:
        break;
      case Finish::kSuffix:
        out_.append(f.suffix);
        break;
      case Finish::kBlockquote:
        PrefixLines(out_, f.start, "> ");
        break;
      case Finish::kItem:
        IndentContinuation(out_, f.start, f.indent);
        break;
      case Finish::kCodeBlock:
        if (out_.size() == f.start || out_.back() != '\n') out_.push_back('\n');
        out_.append("```");
        break;
      case Finish::kLink:
        ConvertLink(out_, f.start, f.href);
        break;
    }
    if (f.lfAfter) out_.push_back('\n');
  }

  const bool shielded_;  // the text went through the shield: its stand-ins of VT and NEL trim
  std::vector<Frame> stack_;
  std::string out_;
};

}  // namespace

std::string ToPlainText(std::string_view html) {
  std::string expanded;
  if (html.find('\t') != std::string_view::npos) {
    expanded = ExpandTabs(html);
    html = expanded;
  }
  std::string shieldedText;
  const bool shielded = NeedsShield(html);
  if (shielded) {
    shieldedText = ShieldControls(html);
    html = shieldedText;
  }
  const GumboDocument document(html);
  std::string plain =
      TreeToPlainText(shielded).Run(*static_cast<const GumboNode*>(document.Root()));
  if (shielded) UnshieldControls(plain);
  return plain;
}

}  // namespace html
