#pragma once
// Serial ports keep their "COMn" names. COM1-COM32 are /dev/ttyS0-31, COM33-COM64 /dev/ttyUSB0-31,
// COM65-COM96 /dev/ttyACM0-31; the profile section "COMPORTS" may map single ports elsewhere
// ("COM5=/dev/ttyUSB3"); a device path is accepted wherever a COM name is.

#include "platform/export.h"

#include <string>
#include <string_view>

namespace plat {

// The device for a COM name or a device path; empty for anything else.
QZVPLATFORM_EXPORT std::string comPortDevice(std::string_view name);
// The COM number of a device (0 when it has none).
QZVPLATFORM_EXPORT int comPortNumber(std::string_view device);

} // namespace plat
