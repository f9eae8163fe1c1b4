// The scan that bounds a page's nesting before its parse, on any bytes: its bound is never below
// the depth of the tree the HTML5 parse builds from the same text. A page the scan lets through
// is then parsed no deeper than the import takes.
#include <gumbo.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "html/gumbo_document.h"
#include "import/nesting.h"

namespace {

size_t TreeDepth(std::string_view html) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  if (import::NestingBound(html, size + 3) < TreeDepth(html)) std::abort();
  return 0;
}
