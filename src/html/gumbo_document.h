#pragma once

#include <memory>
#include <string_view>

namespace html {

// An HTML5 parse of a text; the tree lives as long as this value and the text it was parsed
// from. Every block of the tree comes from an arena that is released as a whole, never node by
// node, so releasing a tree of any depth takes no call stack per level.
class GumboDocument {
 public:
  explicit GumboDocument(std::string_view html);
  ~GumboDocument();
  GumboDocument(const GumboDocument&) = delete;
  GumboDocument& operator=(const GumboDocument&) = delete;

  // The document node, a `const GumboNode*` as gumbo's child vectors hand out nodes, so that
  // gumbo.h stays out of this header.
  [[nodiscard]] const void* Root() const;

 private:
  struct Parse;
  std::unique_ptr<Parse> parse_;
};

}  // namespace html
