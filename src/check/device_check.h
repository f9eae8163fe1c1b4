#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/checklist.h"
#include "error/error.h"
#include "matrix/client.h"

namespace check {

// The display name of the device that --new-token makes, so that the admin can tell the bot's
// sessions apart in a client's list of them.
inline constexpr std::string_view kTokenDeviceName = "ravelmoor";

// One of the "devices" of GET /devices.
struct Device {
  std::string deviceId;
  std::string displayName;
};
error::Result<std::vector<Device>> DecodeDevicesAnswer(std::string_view body);

// The bot's devices named kTokenDeviceName other than ownDeviceId, each with a live access
// token that the configuration does not use (a --new-token whose output was lost, a token
// since replaced): a warning that lists them and says how to end them. Nothing when there
// are none.
void ReportOtherDevices(matrix::Client& client, std::string_view ownDeviceId, Checklist& list);

}  // namespace check
