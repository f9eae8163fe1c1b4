/*
 * Builds a payload from the inside out: each entry becomes a JSON object, the objects are joined
 * into an array, and the array's text is base64-encoded.
 */
#include "testsupport/entries.h"

#include "json/writer.h"
#include "text/base64.h"

namespace testsupport {

std::string EntryJson(const plan::Entry& entry) {
  json::ObjectWriter writer;
  for (const plan::Field& field : plan::kFields) writer.String(field.key, entry.*field.member);
  return writer.Finish();
}

std::string EntriesJson(const plan::Entries& entries) {
  std::string out = "[";
  for (const plan::Entry& entry : entries) {
    // The opening bracket is already in, so only a size above 1 means an entry went before.
    if (out.size() > 1) out += ',';
    out += EntryJson(entry);
  }
  return out + "]";
}

std::string Payload(const plan::Entries& entries) {
  return text::Base64Encode(EntriesJson(entries));
}

}  // namespace testsupport
