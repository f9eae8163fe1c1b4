#include "json/cursor.h"

#include <cstdint>
#include <string>

#include "json/scan.h"
#include "json/syntax.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace json {
namespace {

using namespace scan;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Position of the first byte at or after pos that is not white space.
inline size_t SkipSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && IsSpace(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// In checked text: the closing quote of the string whose contents go on at p.
const unsigned char* ClosingQuote(const unsigned char* p, const unsigned char* end) {
  for (;;) {
    p = SkipRun<false>(p, end);
    if (*p == '"') return p;
    p += 2;  // an escape: the backslash and the byte after it
  }
}

// Length of the valid UTF-8 sequence that starts at p, or 0 when none starts there.
size_t SequenceLengthAt(const unsigned char* p, const unsigned char* end) {
  const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
  return text::Utf8SequenceLength(rest, 0);
}

uint32_t Hex4(const unsigned char* p) {
  uint32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    value = value << 4 | static_cast<uint32_t>(text::HexDigitValue(static_cast<char>(p[k])));
  }
  return value;
}

bool IsHighSurrogate(uint32_t r) { return r >= 0xD800 && r < 0xDC00; }
bool IsLowSurrogate(uint32_t r) { return r >= 0xDC00 && r < 0xE000; }

// At the backslash of a checked escape; appends what it stands for and gives the position
// after it. A high surrogate joins with a low one in the escape right after it; any other
// surrogate becomes U+FFFD, and the escape after it is read on its own.
const unsigned char* DecodeEscape(const unsigned char* p, std::string& out) {
  switch (p[1]) {
    case 'b':
      out += '\b';
      return p + 2;
    case 'f':
      out += '\f';
      return p + 2;
    case 'n':
      out += '\n';
      return p + 2;
    case 'r':
      out += '\r';
      return p + 2;
    case 't':
      out += '\t';
      return p + 2;
    case 'u':
      break;
    default:  // the quote, the backslash and the slash stand for themselves
      out += static_cast<char>(p[1]);
      return p + 2;
  }
  const uint32_t r = Hex4(p + 2);
  p += 6;
  if (r < 0xD800 || r >= 0xE000) {
    text::AppendUtf8(out, r);
    return p;
  }
  // The checked text goes on after the escape (at least the closing quote), and a backslash
  // followed by u has its four hexadecimal digits.
  if (IsHighSurrogate(r) && p[0] == '\\' && p[1] == 'u') {
    const uint32_t low = Hex4(p + 2);
    if (IsLowSurrogate(low)) {
      text::AppendUtf8(out, 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00));
      return p + 6;
    }
  }
  out += kReplacement;
  return p;
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

error::Result<Cursor> Parse(std::string_view text) {
  if (auto err = CheckSyntax(text)) return *std::move(err);
  return Cursor(text);
}

Cursor::Cursor(std::string_view validText) : text_(validText) {}

Kind Cursor::Peek() {
  pos_ = SkipSpace(text_, pos_);
  switch (text_[pos_]) {
    case 'n':
      return Kind::kNull;
    case 't':
    case 'f':
      return Kind::kBool;
    case '"':
      return Kind::kString;
    case '[':
      return Kind::kArray;
    case '{':
      return Kind::kObject;
    default:
      return Kind::kNumber;
  }
}

void Cursor::Skip() {
  pos_ = SkipSpace(text_, pos_);
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_;
  const unsigned char* const end = begin + text_.size();
  // Counting brackets outside strings is enough in checked text.
  size_t depth = 0;
  do {
    const unsigned char c = *p;
    if (c == '"') {
      p = ClosingQuote(p + 1, end) + 1;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++p;
    } else if (c == ']' || c == '}') {
      --depth;
      ++p;
    } else if (depth > 0) {
      ++p;
    } else {
      // A number or literal at the top of the skipped value: it ends at the first byte that
      // cannot belong to it.
      while (p != end && !IsSpace(*p) && *p != ',' && *p != ']' && *p != '}') ++p;
    }
  } while (depth > 0);
  pos_ = static_cast<size_t>(p - begin);
}

std::string_view Cursor::ReadRaw() {
  pos_ = SkipSpace(text_, pos_);
  const size_t begin = pos_;
  Skip();
  return text_.substr(begin, pos_ - begin);
}

void Cursor::ReadStringInto(std::string& out) {
  pos_ = SkipSpace(text_, pos_);
  const auto* const begin = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* p = begin + pos_ + 1;
  // The closing quote stops every loop below, so none reads past the string.
  const unsigned char* const textEnd = begin + text_.size();
  const unsigned char* end = SkipRun<true>(p, textEnd);
  if (*end == '"') {  // plain ASCII, the common case
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    pos_ = static_cast<size_t>(end + 1 - begin);
    return;
  }
  // Decoding never makes a string longer, except where a stray byte becomes U+FFFD.
  end = ClosingQuote(end, textEnd);
  out.reserve(out.size() + static_cast<size_t>(end - p));
  for (;;) {
    const unsigned char* run = p;
    p = SkipRun<true>(p, textEnd);
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    const unsigned char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      p = DecodeEscape(p, out);
    } else if (const size_t n = SequenceLengthAt(p, textEnd); n > 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out += kReplacement;
      ++p;
    }
  }
  pos_ = static_cast<size_t>(p + 1 - begin);
}

std::string Cursor::ReadString() {
  std::string out;
  ReadStringInto(out);
  return out;
}

bool Cursor::ReadBool() {
  pos_ = SkipSpace(text_, pos_);
  const bool value = text_[pos_] == 't';
  pos_ += value ? 4 : 5;
  return value;
}

std::string_view Cursor::ReadNumber() {
  pos_ = SkipSpace(text_, pos_);
  const size_t start = pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (!IsDigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' && c != 'e' &&
        c != 'E') {
      break;
    }
    ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

void Cursor::EnterArray() {
  pos_ = SkipSpace(text_, pos_);
  ++pos_;
}

bool Cursor::NextElement() {
  pos_ = SkipSpace(text_, pos_);
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  return true;
}

void Cursor::EnterObject() {
  pos_ = SkipSpace(text_, pos_);
  ++pos_;
}

bool Cursor::NextMember(std::string& key) {
  pos_ = SkipSpace(text_, pos_);
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  key.clear();
  ReadStringInto(key);
  pos_ = SkipSpace(text_, pos_);
  ++pos_;  // the colon
  return true;
}

error::Error MismatchError(Kind found, std::string_view into) {
  std::string text = "json: cannot unmarshal ";
  text += KindName(found);
  text += " into ";
  text += into;
  return error::Error(std::move(text));
}

}  // namespace json
