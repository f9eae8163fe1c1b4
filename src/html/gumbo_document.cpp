#include "html/gumbo_document.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdlib>

namespace html {
namespace {

// Gumbo's blocks come from large chunks, handed out in order and all released together with the
// document; the tree is never released block by block. Gumbo gives back about a tenth of what
// it takes while it parses (token buffers, grown vectors); that stays in the chunks until the
// end, in exchange for no malloc and free per block.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      std::free(chunks_);
      chunks_ = next;
    }
  }

  static void* Allocate(void* self, std::size_t size) {
    auto* arena = static_cast<Arena*>(self);
    size = (size + kAlign - 1) / kAlign * kAlign;
    // A large block gets a chunk of its own, so the current chunk's rest is not given up.
    if (size > kChunkBytes / 4) return arena->NewChunk(size) + 1;
    if (size > arena->left_) {
      Chunk* chunk = arena->NewChunk(kChunkBytes - sizeof(Chunk));
      arena->next_ = reinterpret_cast<char*>(chunk + 1);
      arena->left_ = kChunkBytes - sizeof(Chunk);
    }
    void* block = arena->next_;
    arena->next_ += size;
    arena->left_ -= size;
    return block;
  }

  static void Deallocate(void*, void*) {}

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

  // The header keeps the bytes after it aligned as malloc's blocks are.
  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
  };

  Chunk* NewChunk(std::size_t size) {
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + size));
    // Gumbo does not check for a failed allocation; stop here rather than inside the library.
    if (chunk == nullptr) std::abort();
    chunk->next = chunks_;
    chunks_ = chunk;
    return chunk;
  }

  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace

struct GumboDocument::Parse {
  Arena arena;  // owns every block of output
  GumboOutput* output = nullptr;
};

GumboDocument::GumboDocument(std::string_view html) : parse_(std::make_unique<Parse>()) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::Allocate;
  options.deallocator = &Arena::Deallocate;
  options.userdata = &parse_->arena;
  options.max_errors = 0;  // parse errors are repaired; recording them would only cost time
  parse_->output = gumbo_parse_with_options(&options, html.data(), html.size());
}

GumboDocument::~GumboDocument() = default;

const void* GumboDocument::Root() const { return parse_->output->document; }

}  // namespace html
