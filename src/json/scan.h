#pragma once

// The byte classes that the syntax check and the cursor share, and the step over a string's
// plain bytes that both spend most of their time in. For the json library's own files.

#include <array>
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace json::scan {

inline constexpr bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that may stand in a string without ending it or starting an escape: the grammar
// check's run (bytes from 0x20 up except the quote and the backslash), and the reader's run,
// which also stops at bytes from 0x80 up so that it can check their UTF-8.
constexpr std::array<bool, 256> MakeStringRun(bool stopAtNonAscii) {
  std::array<bool, 256> run{};
  for (int c = 0x20; c < 256; ++c) run[c] = !(stopAtNonAscii && c >= 0x80);
  run['"'] = false;
  run['\\'] = false;
  return run;
}
inline constexpr std::array<bool, 256> kCheckRun = MakeStringRun(false);
inline constexpr std::array<bool, 256> kReadRun = MakeStringRun(true);

#ifdef __SSE2__
// Steps over a string's run of plain bytes (kCheckRun, or kReadRun when stopAtNonAscii),
// sixteen bytes at a time. Stops at end at the latest.
template <bool stopAtNonAscii>
inline const unsigned char* SkipRun(const unsigned char* p, const unsigned char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    // A byte is at most 0x1F when the larger of it and 0x1F is 0x1F.
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl));
    int mask = _mm_movemask_epi8(stop);
    if (stopAtNonAscii) mask |= _mm_movemask_epi8(bytes);  // the high bit of each byte
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  const auto& run = stopAtNonAscii ? kReadRun : kCheckRun;
  while (p != end && run[*p]) ++p;
  return p;
}
#else
template <bool stopAtNonAscii>
inline const unsigned char* SkipRun(const unsigned char* p, const unsigned char* end) {
  const auto& run = stopAtNonAscii ? kReadRun : kCheckRun;
  while (p != end && run[*p]) ++p;
  return p;
}
#endif

}  // namespace json::scan
