// The payload decoder on arbitrary bytes, both as the base64 argument itself and as the JSON
// text inside a valid base64 argument. Property: records that decode, written back as JSON and
// encoded again, decode to the same records with the same log form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plan/decode.h"
#include "plan/entry.h"
#include "testsupport/entries.h"
#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto direct = plan::Decode(input);
  if (!direct.has_value() && direct.error().text.empty()) std::abort();

  auto first = plan::Decode(text::Base64Encode(input));
  if (!first.has_value()) {
    if (first.error().text.empty()) std::abort();
    return 0;
  }
  auto again = plan::Decode(text::Base64Encode(testsupport::EntriesJson(*first)));
  if (!again.has_value() || *again != *first) std::abort();
  if (plan::LogForm(*again) != plan::LogForm(*first)) std::abort();
  return 0;
}
