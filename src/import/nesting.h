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
// tags out. The scan infers only the end tags that the next element of the kind implies (a p
// before a p or a block, an li before an li, a cell before a cell, a row before a row) and those
// of a table's parts at the table's end. It stops once the bound passes `limit`, and then
// returns more than limit.
size_t NestingBound(std::string_view html, size_t limit);

}  // namespace import
