/*
 * Translates both ways between COM names and device paths. A name is parsed to its number, then a
 * profile override wins over the fixed ranges; a device is tried as a COM name first, then against
 * the overrides, then by range prefix. Both directions share one range table and one parser, so a
 * change to either affects both.
 */
#include "platform/comports.h"

#include "platform/textfold.h"
#include "platform/userprofile.h"

#include <charconv>

namespace plat {

namespace {

struct DeviceRange
{
    int firstCom;
    const char *prefix;
};

// Must stay ascending by firstCom: comPortDevice walks it from the end and takes the first range
// starting at or below the number.
constexpr DeviceRange kRanges[] = {
    {1, "/dev/ttyS"},
    {33, "/dev/ttyUSB"},
    {65, "/dev/ttyACM"},
};
constexpr int kPortsPerRange = 32;
constexpr int kLastCom = 96;

// The n of "COMn" (also "\\.\COMn"); 0 for anything else.
int comNumberOfName(std::string_view name)
{
    if (name.size() > 4 && (name.substr(0, 4) == "\\\\.\\" || name.substr(0, 4) == "//./"))
        name.remove_prefix(4);
    if (name.size() < 4 || !equalNoCase(name.substr(0, 3), "COM"))
        return 0;
    int n = 0;
    const char *first = name.data() + 3;
    const char *last = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(first, last, n);
    // The whole rest must be digits of a positive int: "COM3:", "COM0" and an overflowing number
    // all give 0.
    if (ec != std::errc() || ptr != last || n <= 0)
        return 0;
    return n;
}

std::string overrideFor(int com)
{
    return UserProfile::instance().getString("COMPORTS", "COM" + std::to_string(com));
}

} // namespace

std::string comPortDevice(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    const int com = comNumberOfName(name);
    if (com <= 0)
        return {};
    // Asked before the upper limit is checked, so the profile can map a number above 96.
    if (std::string dev = overrideFor(com); !dev.empty())
        return dev;
    if (com > kLastCom)
        return {};
    // COM40 skips the range at 65 and matches the one at 33, giving /dev/ttyUSB7.
    for (auto it = std::rbegin(kRanges); it != std::rend(kRanges); ++it)
        if (com >= it->firstCom)
            return it->prefix + std::to_string(com - it->firstCom);
    return {};
}

int comPortNumber(std::string_view device)
{
    if (const int com = comNumberOfName(device); com > 0)
        return com;
    for (const auto &key : UserProfile::instance().keys("COMPORTS")) {
        const int com = comNumberOfName(key);
        if (com > 0 && overrideFor(com) == device)
            return com;
    }
    for (const auto &range : kRanges) {
        const std::string_view prefix = range.prefix;
        // A bare prefix without an index is no match either.
        if (device.size() <= prefix.size() || device.substr(0, prefix.size()) != prefix)
            continue;
        int index = -1;
        const char *first = device.data() + prefix.size();
        const char *last = device.data() + device.size();
        const auto [ptr, ec] = std::from_chars(first, last, index);
        if (ec == std::errc() && ptr == last && index >= 0 && index < kPortsPerRange) {
            const int com = range.firstCom + index;
            // A port moved elsewhere by the profile no longer owns its standard device.
            const std::string moved = overrideFor(com);
            return moved.empty() || moved == device ? com : 0;
        }
    }
    return 0;
}

} // namespace plat
