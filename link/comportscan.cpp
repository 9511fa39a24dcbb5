#include "link/comportscan.h"

#include "platform/comports.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned kPortCount = 256;

struct ScanState
{
    std::array<std::string, kPortCount> names; // entry 0: the device read last
    bool scanned = false;
    int adapterPort = 0;
    bool useTestSource = false;
    std::vector<ScannedSerialPort> testSource;
};

ScanState &scan()
{
    static ScanState s;
    return s;
}

std::vector<ScannedSerialPort> systemPorts()
{
    if (scan().useTestSource)
        return scan().testSource;
    std::vector<ScannedSerialPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        ScannedSerialPort port;
        port.device = info.systemLocation().toStdString();
        port.description = info.description().toStdString();
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            port.vendorId = info.vendorIdentifier();
            port.productId = info.productIdentifier();
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

// The "vvvv:pppp" pairs of the setting.
bool isAdapterId(int vendor, int product)
{
    if (vendor < 0 || product < 0)
        return false;
    const std::string ids = plat::UserProfile::instance().getString("PREFERENCES", "QZV_USB_IDS", kQZVAdapterUsbIds);
    std::size_t pos = 0;
    while (pos < ids.size()) {
        const std::size_t end = ids.find_first_of(" ,;", pos);
        const std::string item = ids.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        unsigned v = 0, p = 0;
        if (std::sscanf(item.c_str(), "%x:%x", &v, &p) == 2 && int(v) == vendor && int(p) == product)
            return true;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return false;
}

enum class OpenResult { Opened, InUse, Failed };

// Opens the device for reading and writing as the scan did with CreateFile.
OpenResult tryOpen(const std::string &device)
{
    if (device.empty())
        return OpenResult::Failed;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return OpenResult::Opened;
    }
    return errno == EBUSY || errno == EACCES ? OpenResult::InUse : OpenResult::Failed;
}

// The COM numbers the profile maps to devices of its own choice ("COMPORTS").
std::vector<int> mappedPorts()
{
    std::vector<int> ports;
    for (const std::string &key : plat::UserProfile::instance().keys("COMPORTS")) {
        unsigned n = 0;
        char tail = 0;
        if (std::sscanf(key.c_str(), "%*1[Cc]%*1[Oo]%*1[Mm]%u%c", &n, &tail) == 1 && n > 0)
            ports.push_back(int(n));
    }
    return ports;
}

} // namespace

bool EnumSerialPorts(std::vector<std::string> &ports)
{
    ports.clear();
    std::vector<int> numbers;
    for (const ScannedSerialPort &port : systemPorts()) {
        const int n = plat::comPortNumber(port.device);
        if (n > 0) {
            ports.push_back("COM" + std::to_string(n));
            numbers.push_back(n);
        } else {
            ports.push_back(port.device);
        }
    }
    // Ports mapped in the profile (a pseudo-terminal, a device outside the standard ranges) count
    // when their device exists.
    for (const int n : mappedPorts()) {
        if (std::find(numbers.begin(), numbers.end(), n) != numbers.end())
            continue;
        if (QFileInfo::exists(QString::fromStdString(plat::comPortDevice("COM" + std::to_string(n))))) {
            ports.push_back("COM" + std::to_string(n));
            numbers.push_back(n);
        }
    }
    return true;
}

void ScanComPorts()
{
    ScanState &s = scan();
    s.scanned = true;
    s.adapterPort = 0;
    for (const ScannedSerialPort &port : systemPorts()) {
        const int n = plat::comPortNumber(port.device);
        if (n <= 0 || n >= int(kPortCount))
            continue;
        const std::string suffix = " (COM" + std::to_string(n) + ")";
        if (isAdapterId(port.vendorId, port.productId))
            s.names[0] = kQZVAdapterName + suffix;
        else if (!port.description.empty() && port.description != "n/a")
            s.names[0] = port.description + suffix;
        else
            continue;
        s.names[n] = s.names[0];
        if (s.names[n].find("Valtaro QZV") == std::string::npos)
            continue;
        // An adapter counts when its port opens or another program holds it; a device that is
        // gone does not.
        if (tryOpen(port.device) != OpenResult::Failed && (s.adapterPort == 0 || s.adapterPort > n))
            s.adapterPort = n;
    }
}

const char *GetComPortName(unsigned port)
{
    const ScanState &s = scan();
    if (!s.scanned)
        return "not scanned";
    if (port >= kPortCount)
        return "invalid port#";
    if (!s.names[port].empty())
        return s.names[port].c_str();
    return "unknown";
}

bool IsQZVPort(unsigned port)
{
    const ScanState &s = scan();
    return s.scanned && port < kPortCount && s.names[port].find("Valtaro QZV") != std::string::npos;
}

int GetQZVAdapterPort()
{
    return scan().scanned ? scan().adapterPort : 0;
}

int GetComScanMethod()
{
    return plat::UserProfile::instance().getInt("PREFERENCES", "COMScanMethod", 0);
}

void ProbeComPorts(std::vector<unsigned> &ports)
{
    ports.clear();
    switch (GetComScanMethod()) {
    case 1: {
        const int max = plat::UserProfile::instance().getInt("PREFERENCES", "COM_MAX", 16);
        for (int n = 1; n <= max; ++n) {
            if (QFileInfo::exists(QString::fromStdString(plat::comPortDevice("COM" + std::to_string(n)))))
                ports.push_back(unsigned(n));
        }
        break;
    }
    case 2:
        for (int n = 1; n <= 255; ++n) {
            if (tryOpen(plat::comPortDevice("COM" + std::to_string(n))) != OpenResult::Failed)
                ports.push_back(unsigned(n));
        }
        break;
    default: {
        std::vector<std::string> names;
        EnumSerialPorts(names);
        for (const std::string &name : names) {
            unsigned n = 0;
            char tail = 0;
            if (std::sscanf(name.c_str(), "COM%u%c", &n, &tail) == 1)
                ports.push_back(n);
        }
        break;
    }
    }
    std::sort(ports.begin(), ports.end());
}

void SetSerialPortSourceForTest(std::vector<ScannedSerialPort> ports, bool useSource)
{
    scan().testSource = std::move(ports);
    scan().useTestSource = useSource;
}

void ResetComPortScanForTest()
{
    ScanState &s = scan();
    s.names = {};
    s.scanned = false;
    s.adapterPort = 0;
}
