#include "import/nesting.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

#include "html/gumbo_document.h"

namespace import {
namespace {

using namespace std::string_literals;

std::string Times(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The depth of the deepest element of the parse's tree, html's being 1.
size_t TreeDepth(const std::string& html) {
  const html::GumboDocument document(html);
  size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, size_t>> stack = {
      {static_cast<const GumboNode*>(document.Root()), 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }
  return deepest;
}

constexpr size_t kLimit = 1000000;  // no stop: the whole page is scanned

TEST(NestingTest, EndTagsThatPagesLeaveOut) {
  const struct {
    const char* name;
    std::string html;
    size_t bound;
  } kCases[] = {
      {"closed elements", "<html><body><div><p>x</p></div><div></div>", 5},
      {"cells and rows without end tags",
       "<table>" + Times("<tr><td>a<td><b>b</b><td>c", 500) + "</table><p>x", 9},
      {"paragraphs without end tags", Times("<p>x", 500), 4},
      // The parse closes the p and the div; the scan, which cannot know that the div is open,
      // closes neither (the next div closes the p).
      {"a paragraph left open in its block", Times("<div><p>x</div>", 500), 504},
      {"list items", "<ul>" + Times("<li>x<li><p>y", 500) + "</ul>", 6},
      {"void elements", Times("<br><img src=x><hr><input>", 500), 3},
      {"a comment", "<div><!-- <div><div> --!> <div> -->", 5},
      {"empty comments", "<!--><div><!---><div>", 5},
      {"raw text", "<style><div><div></style><title></title x><div></title>", 4},
      {"script data", "<script>if (a<b) '</div>'</script ><div>", 4},
      {"an escaped script", "<script><!--<script></script><div><div></script>--></script><p>", 4},
      {"a quote in an attribute's name", "<div a\"b><div>\">", 5},
      {"end tag in a quoted value", "<div title='</div>'><div>", 5},
      {"an end tag that closes nothing", Times("<div></span>", 100), 103},
      {"a table implies its body and row", "<table><td><table><td>", 11},
      {"noscript counts the rest", "<noscript></noscript><div></div><p></p>", 6},
  };
  for (const auto& c : kCases) EXPECT_EQ(NestingBound(c.html, kLimit), c.bound) << c.name;
}

TEST(NestingTest, StopsOncePastTheLimit) {
  EXPECT_EQ(NestingBound(Times("<div>", 100000), 256), 257u);
  EXPECT_EQ(NestingBound(Times("<div>", 253) + Times("</div>", 253), 256), 256u);
}

// Pages that make the parse nest deeper than their tags show: the bound is never below the
// depth of the tree the parse builds.
TEST(NestingTest, NeverBelowTheParse) {
  const std::vector<std::string> pieces = {
      "<div>",
      "<b><p>",
      "<table><tr><td><tbody><div>",
      "<table><tr><td><col><b>",
      "<table><table></table><b></table>",
      "<td><b></td>",
      "<td><p></td><li></td>",
      "<select><div><p></select>",
      "<svg><td><path/></td>",
      "<math><mi><div></math>",
      "<svg><![CDATA[</div>]]><div>",
      "<table><div></div><p>",
      "<form><div></form>",
      "<a><p><a>",
      "<b><i><div></b></i>",
      "<font color=red><td>",
      "<textarea></textarea><div>",
      "<p><option><p>",
      "<plaintext></div>",
      "<template><div></template>",
      "<frameset><div></frameset>",
      "<div =\"><div>\"><div>",
      "<script><!--<script>--></script><div>",
      "<li><dd><dt><option><optgroup>",
      // Found by the fuzz target before the scan took them.
      "<svg><wbr>t",
      "<svg><html>",
      "<optgroup>",
      "<td><dt><p></td><t>",
      "<td><li><dd><p><td><i><v>",
      "<math><s\0\xF7\0\rx></s\0\xF7\0\ry>"s,
  };
  for (const std::string& piece : pieces) {
    const std::string html = Times(piece, 40);
    EXPECT_GE(NestingBound(html, kLimit), TreeDepth(html)) << piece;
  }
}

}  // namespace
}  // namespace import
