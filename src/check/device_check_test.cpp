#include "check/device_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace check {
namespace {

TEST(DecodeDevicesAnswerTest, DevicesAndErrors) {
  struct Case {
    std::string_view body;
    std::string want;  // "id=name;..." or the error
  };
  const Case cases[] = {
      {R"({"devices":[{"device_id":"A","display_name":"ravelmoor","last_seen_ts":1},)"
       R"({"device_id":"B","display_name":null},{"device_id":"C"}]})",
       "A=ravelmoor;B=;C=;"},
      {R"({"devices":[]})", ""},
      {"{}", ""},
      {R"({"devices":{}})", "json: cannot unmarshal object into DevicesAnswer.devices"},
      {R"({"devices":[1]})", "json: cannot unmarshal number into Device"},
      {R"({"devices":[{"device_id":5}]})",
       "json: cannot unmarshal number into Device.device_id of type string"},
  };
  for (const Case& c : cases) {
    auto got = DecodeDevicesAnswer(c.body);
    std::string shown;
    if (!got) {
      shown = got.error().text;
    } else {
      for (const Device& d : *got) shown += d.deviceId + "=" + d.displayName + ";";
    }
    EXPECT_EQ(shown, c.want) << c.body;
  }
}

}  // namespace
}  // namespace check
