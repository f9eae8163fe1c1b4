#pragma once

#include <string_view>

namespace matrixbot {

// One notification run. Returns when the message is sent or there is nothing to send; on any
// failure it ends the process through the fatal log line.
void SendMessage(std::string_view today, std::string_view nextDay);

}  // namespace matrixbot
