#include "text/base64.h"

#include <array>
#include <cstdint>

namespace text {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The 24 bits of a group as the sum of four lookups, one table per position with the value
// already shifted into place. A byte outside the alphabet gives all bits set, so a group holds
// one when its bits do not fit in 24.
constexpr std::array<uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<uint32_t, 256> table{};
  for (size_t i = 0; i < 256; ++i) {
    table[i] = kDecode[i] == kInvalid ? 0xFFFFFFFF : uint32_t{kDecode[i]} << shift;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kFirst = MakeShiftedTable(18);
constexpr std::array<uint32_t, 256> kSecond = MakeShiftedTable(12);
constexpr std::array<uint32_t, 256> kThird = MakeShiftedTable(6);
constexpr std::array<uint32_t, 256> kFourth = MakeShiftedTable(0);

error::Error IllegalData(size_t offset) {
  return error::Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

void Put(char* out, uint32_t bits) {
  out[0] = static_cast<char>(bits >> 16);
  out[1] = static_cast<char>(bits >> 8);
  out[2] = static_cast<char>(bits);
}

// After the first "=" of a group that holds count characters: the second "=" when there are
// two, then nothing but line breaks to the end. pos moves past what was read.
error::Result<void> ReadPadding(const unsigned char* in, size_t len, size_t& pos, int count) {
  if (count == 2) {
    while (pos < len && IsLineBreak(in[pos])) ++pos;
    if (pos == len) return IllegalData(len);
    if (in[pos] != '=') return IllegalData(pos - 1);
    ++pos;
  }
  while (pos < len && IsLineBreak(in[pos])) ++pos;
  if (pos < len) return IllegalData(pos);
  return {};
}

// A group read byte by byte: its bits, how many alphabet characters it holds (0 when only line
// breaks were left), and whether padding ended it.
struct Group {
  uint32_t bits = 0;
  int count = 0;
  bool padded = false;
};

// The group at pos, with line breaks, padding and the end of the input; pos moves past it.
error::Result<Group> ReadGroup(const unsigned char* in, size_t len, size_t& pos) {
  Group g;
  while (g.count < 4) {
    if (pos == len) {
      if (g.count == 0) return g;
      return IllegalData(len - static_cast<size_t>(g.count));
    }
    const unsigned char ch = in[pos++];
    if (const uint8_t v = kDecode[ch]; v != kInvalid) {
      g.bits = g.bits << 6 | v;
      ++g.count;
      continue;
    }
    if (IsLineBreak(ch)) continue;
    if (ch != '=' || g.count < 2) return IllegalData(pos - 1);
    if (auto end = ReadPadding(in, len, pos, g.count); !end) return end.error();
    g.padded = true;
    break;
  }
  return g;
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
      const uint32_t bits =
          kFirst[in[pos]] | kSecond[in[pos + 1]] | kThird[in[pos + 2]] | kFourth[in[pos + 3]];
      if (bits > 0xFFFFFF) break;
      Put(out + n, bits);
      n += 3;
      pos += 4;
    }
    if (pos == len) break;

    // One group byte by byte: line breaks, padding, the end of the input, or an error.
    auto group = ReadGroup(in, len, pos);
    if (!group) return group.error();
    if (group->count == 0) break;  // only line breaks after the last whole group
    if (!group->padded) {
      Put(out + n, group->bits);
      n += 3;
      continue;
    }
    // Two or three characters before the padding carry one or two bytes; the low bits left
    // over are ignored.
    Put(out + n, group->bits << 6 * (4 - group->count));
    n += static_cast<size_t>(group->count - 1);
    break;
  }
  decoded.resize(n);
  return decoded;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    const uint32_t v = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace text
