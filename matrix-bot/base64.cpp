#include "matrix-bot/base64.h"

#include <array>
#include <cstdint>

namespace matrixbot {
namespace {

constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

error::Error IllegalData(size_t offset) {
  return error::Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

void Put(char* out, uint32_t bits) {
  out[0] = static_cast<char>(bits >> 16);
  out[1] = static_cast<char>(bits >> 8);
  out[2] = static_cast<char>(bits);
}

}  // namespace

error::Result<std::string> Base64Decode(std::string_view encoded) {
  const auto* const in = reinterpret_cast<const unsigned char*>(encoded.data());
  const size_t len = encoded.size();
  // Every group of output comes from four input bytes at least.
  std::string decoded(len / 4 * 3, '\0');
  char* const out = decoded.data();
  size_t n = 0;
  size_t pos = 0;
  for (;;) {
    // Whole groups of four alphabet characters: the common case.
    while (len - pos >= 4) {
      const uint32_t a = kDecode[in[pos]], b = kDecode[in[pos + 1]], c = kDecode[in[pos + 2]],
                     d = kDecode[in[pos + 3]];
      if (((a | b | c | d) & 0x80) != 0) break;  // kInvalid has the high bit set
      Put(out + n, a << 18 | b << 12 | c << 6 | d);
      n += 3;
      pos += 4;
    }
    if (pos == len) break;

    // One group byte by byte: line breaks, padding, the end of the input, or an error.
    uint32_t bits = 0;
    int count = 0;  // alphabet characters read in this group
    bool padded = false;
    while (count < 4) {
      if (pos == len) {
        if (count == 0) break;
        return IllegalData(len - static_cast<size_t>(count));
      }
      const unsigned char ch = in[pos++];
      if (const uint8_t v = kDecode[ch]; v != kInvalid) {
        bits = bits << 6 | v;
        ++count;
        continue;
      }
      if (IsLineBreak(ch)) continue;
      if (ch != '=' || count < 2) return IllegalData(pos - 1);
      if (count == 2) {
        // The second "=" must follow, line breaks aside.
        while (pos < len && IsLineBreak(in[pos])) ++pos;
        if (pos == len) return IllegalData(len);
        if (in[pos] != '=') return IllegalData(pos - 1);
        ++pos;
      }
      while (pos < len && IsLineBreak(in[pos])) ++pos;
      if (pos < len) return IllegalData(pos);
      padded = true;
      break;
    }
    if (count == 0) break;  // only line breaks after the last whole group
    if (!padded) {
      Put(out + n, bits);
      n += 3;
      continue;
    }
    // Two or three characters before the padding carry one or two bytes; the low bits left
    // over are ignored.
    bits <<= 6 * (4 - count);
    Put(out + n, bits);
    n += static_cast<size_t>(count - 1);
    break;
  }
  decoded.resize(n);
  return decoded;
}

}  // namespace matrixbot
