#pragma once

#include <string>
#include <vector>

#include "error/error.h"

namespace import {

// Waits until none of the named pages has changed for `seconds`: the files, the directories and
// the files in them, by their change times. An export that is still writing its pages is so
// read once it is done, not half old and half new. An error when they still change after
// kSettleRounds waits; at once when seconds is 0.
inline constexpr int kSettleRounds = 12;
error::Result<void> WaitUntilSettled(const std::vector<std::string>& args, int seconds);

}  // namespace import
