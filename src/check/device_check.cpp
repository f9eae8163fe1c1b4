#include "check/device_check.h"

#include <optional>

#include "json/cursor.h"
#include "matrix/answer_reader.h"

namespace check {
namespace {

std::optional<error::Error> ReadDevice(json::Cursor& cursor, Device& device) {
  return matrix::ReadObject(
      cursor, "Device",
      [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
        if (key == "device_id")
          return matrix::ReadStringField(c, device.deviceId, "Device.device_id");
        if (key == "display_name") {
          return matrix::ReadStringField(c, device.displayName, "Device.display_name");
        }
        c.Skip();
        return std::nullopt;
      });
}

std::optional<error::Error> ReadDevices(json::Cursor& cursor, std::vector<Device>& devices) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray) return json::MismatchError(kind, "DevicesAnswer.devices");
  cursor.EnterArray();
  while (cursor.NextElement()) {
    devices.emplace_back();
    if (auto err = ReadDevice(cursor, devices.back())) return err;
  }
  return std::nullopt;
}

}  // namespace

error::Result<std::vector<Device>> DecodeDevicesAnswer(std::string_view body) {
  return json::DecodeBody<std::vector<Device>>(
      body, [](json::Cursor& cursor, std::vector<Device>& devices) {
        return matrix::ReadObject(
            cursor, "DevicesAnswer",
            [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
              if (key == "devices") return ReadDevices(c, devices);
              c.Skip();
              return std::nullopt;
            });
      });
}

void ReportOtherDevices(matrix::Client& client, std::string_view ownDeviceId, Checklist& list) {
  auto devices = client.Get({{"devices"}}, DecodeDevicesAnswer);
  if (!devices) {
    list.Warn("devices: the bot's devices cannot be listed: " + devices.error().text + ".", "");
    return;
  }
  std::string others;
  int count = 0;
  for (const Device& device : *devices) {
    if (device.displayName != kTokenDeviceName || device.deviceId == ownDeviceId) continue;
    others += (count++ == 0 ? "" : ", ") + device.deviceId;
  }
  if (count == 0) return;
  const std::string name = "\"" + std::string(kTokenDeviceName) + "\"";
  list.Warn("devices: the bot has " + std::to_string(count) +
                (count == 1 ? " other device" : " other devices") + " named " + name + ": " +
                others + ".",
            std::string(count == 1 ? "It keeps" : "Each keeps") +
                " a live access token that this configuration does not use, for example from a "
                "--new-token whose output was lost: log out those you do not use in a client's "
                "list of the bot's sessions, or remove them with the server's admin tools.");
}

}  // namespace check
