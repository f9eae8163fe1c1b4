// The payload decoder on arbitrary bytes, both as the base64 argument itself and as the JSON
// text inside a valid base64 argument. Property: records that decode, written back as JSON and
// encoded again, decode to the same records with the same log form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "matrix-bot/representation.h"
#include "modules/json/writer.h"

namespace {

std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 |
                 static_cast<uint8_t>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string ToJson(const matrixbot::Representations& list) {
  std::string out = "[";
  for (const auto& r : list) {
    if (out.size() > 1) out += ',';
    out += json::ObjectWriter()
               .String("hour", r.Hour)
               .String("class", r.Class)
               .String("representative", r.Representative)
               .String("teacher", r.Teacher)
               .String("subject", r.Subject)
               .String("room", r.Room)
               .String("note", r.Note)
               .Finish();
  }
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto direct = matrixbot::Base64DecodeAndUnmarshal(input);
  if (!direct.has_value() && direct.error().text.empty()) std::abort();

  auto first = matrixbot::Base64DecodeAndUnmarshal(Base64(input));
  if (!first.has_value()) {
    if (first.error().text.empty()) std::abort();
    return 0;
  }
  auto again = matrixbot::Base64DecodeAndUnmarshal(Base64(ToJson(*first)));
  if (!again.has_value() || *again != *first) std::abort();
  if (matrixbot::LogForm(*again) != matrixbot::LogForm(*first)) std::abort();
  return 0;
}
