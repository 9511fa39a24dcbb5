/*
 * Answers questions about controller types from one constant table: the defaults of a type, its
 * row number, its display name, its run-time folder and its COM-port choices. A caller usually
 * turns a name into a row number, copies that row out and passes the copy on to the port list.
 * Name lookups ignore case, and nothing here changes after it is initialised.
 */
#include "project/controllertype.h"

#include "platform/paths.h"

#include <cctype>

namespace {

// The values are positional and follow the field order of ControllerType. Row numbers are part of
// the interface: YKVX must stay at index 3 for CONTROLLER_TYPE_YKVX, and the end mark must stay
// last.
constexpr ControllerType kControllerTypes[CONTROLLER_TYPE_ROWS] = {
    {"none", 'C', 'C', 'C', 1, '0', 1, 1, 2, ""},
    {"YKV", 'A', 'B', 'B', 0, '0', 0, 0, 0, ""},
    {"YKV2", 'A', 'B', 'B', 0, '0', 0, 0, 0, ""},
    {"YKVX", 'A', 'B', 'B', 0, '0', 0, 0, 0, "-v56"},
    {"YKVM", 'A', 'A', 'A', 0, '0', 0, 0, 0, "-v19"},
    {"QRV0", 'A', 'B', 'B', 0, '0', 1, 0, 0, ""},
    {"QRV1", 'A', 'C', 'C', 1, '1', 1, 1, 2, ""},
    {"QRV2", 'C', 'C', 'C', 1, '1', 1, 1, 2, ""},
    {"WRV4", 'C', 'C', 'C', 0, '1', 1, 1, 8, ""},
    {"PRV1", 'A', 'A', 'A', 0, '0', 0, 0, 0, "-v19"},
    {"WZJ", 'A', 'A', 'A', 0, '0', 0, 0, 0, ""},
    {"maxx", 'C', 'C', 'C', 1, '1', 1, 1, 0, ""},
};

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts keep characters above 127 from reaching tolower as negative numbers, for which
        // its result is undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

ControllerType *GetControllerTypeRecord(ControllerType *out, int index)
{
    if (out && index >= 0 && index < CONTROLLER_TYPE_ROWS)
        *out = kControllerTypes[index];
    return out;
}

int FindControllerType(std::string_view typeName)
{
    // Stopping at row 10 makes "maxx" give -1, while "ykv2" gives 2.
    for (int row = 0; row < CONTROLLER_TYPE_NAMED_ROWS; ++row) {
        if (equalNoCase(typeName, kControllerTypes[row].name))
            return row;
    }
    return -1;
}

std::string GetControllerTypeName(std::string_view typeName)
{
    static constexpr struct
    {
        const char *type;
        const char *display;
    } kDisplayNames[] = {
        {"YKV", "YKV Compact"},
        {"YKV2", "YKV Standard"},
        {"YKVX", "YKV-QZV"},
        {"YKVM", "YKV Modular"},
        {"WRV4", "WRV4 Panel Controller"},
    };
    for (const auto &entry : kDisplayNames) {
        if (equalNoCase(typeName, entry.type))
            return entry.display;
    }
    return std::string(typeName);
}

std::string GetRuntimePath(std::string_view fileName, std::string_view typeName)
{
    const std::string folder = plat::joinPath(plat::programFolder(), "RUNTIME." + std::string(typeName));
    if (fileName.empty())
        return folder + '/';
    return plat::joinPath(folder, plat::toSlashes(fileName));
}

const std::vector<std::string> &GetRuntimeTargetList()
{
    static const std::vector<std::string> targets = {"YKVX", "YKV2", "YKV", "QRV0", "QRV1", "QRV2"};
    return targets;
}

// The first entry is dropped before higher ports are added. WRV4 (1, 8) gets "1" to "8", QRV1 (1,
// 2) gets "1" and "2", and YKV (0, 0) keeps "0", "1" and "2".
std::vector<std::string> GetControllerComPortChoices(const ControllerType &type)
{
    std::vector<std::string> ports = {"0", "1", "2"};
    if (type.dropFirstCom > 0)
        ports.erase(ports.begin());
    for (int port = 3; port <= type.highestCom; ++port)
        ports.push_back(std::to_string(port));
    return ports;
}
