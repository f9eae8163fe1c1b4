#pragma once

#include <cstddef>
#include <string_view>

namespace import {

// How deep a page's elements may nest. An HTML5 parse looks down the stack of open elements for
// many of its tokens, so its time grows with the size of a page times its depth: 100,000
// nested elements took half a minute. Exports nest a dozen levels.
inline constexpr size_t kMaxNesting = 256;

// A bound on the depth of the stack of open elements that an HTML5 parse of html reaches, from a
// scan of its tags: never below the parse's own depth, though above it where a page leaves end
// tags out that the scan does not infer (those of p, li, dd, dt, option and the cells and rows
// of a table it does). The scan stops once the bound passes `limit`, and then returns more than
// limit.
size_t NestingBound(std::string_view html, size_t limit);

}  // namespace import
