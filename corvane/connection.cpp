// Connect and Disconnect: the one connection of the process with its reference count.

#include "corvane/citransport.h"
#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/filetransfer.h"
#include "corvane/corvane.h"
#include "corvane/library.h"
#include "corvane/serialtransport.h"
#include "corvane/udptransport.h"

#include "platform/comports.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace corvane {

// Holds the process's single connection record and turns a connection text into an open serial or
// UDP link. Connect parses the text into the record, opens the transport it names and counts
// users; later calls with the same owner and text share that link. currentTransport reads the
// record to pick one of the two send tables. Disconnect lowers the count, and the last one closes
// the link and resets the record for the next Connect. Both take g_connectMutex, which is
// recursive.
ConnectionRecord &conn()
{
    static auto *record = OwnedByLibrary(new ConnectionRecord);
    return *record;
}

namespace {

// Connect and Disconnect are not meant to race, but a lock costs nothing here and keeps the
// reference count honest if they do.
std::recursive_mutex g_connectMutex;

// The loop stops at the first difference or at the end of the shorter text, so the final
// comparison rejects a mere prefix: "COM1" against "COM12" compares 0 with '2'.
bool equalNoCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

const CiTransport g_serial = {
    &OpenComPort,
    &CloseComPort,
    [](const BYTE *bytes, int length) {
        // The command and its carriage return in one write.
        BYTE line[kCommandSize + 1];
        // An oversized command is refused, not cut; 352 bytes still fit, with the carriage return
        // in the 353rd.
        if (length < 0 || length > kCommandSize)
            return false;
        std::memcpy(line, bytes, std::size_t(length));
        line[length] = '\r';
        return WriteComPort(length + 1, line);
    },
    [](BYTE byte) { return WriteComPort(1, &byte); },
};

const CiTransport g_udp = {
    &OpenUdpLink,
    &CloseUdpLink,
    &SendUdpCommand,
    [](BYTE byte) { return SendUdpCommand(&byte, 1); },
};

} // namespace

const CiTransport *serialTransport()
{
    return &g_serial;
}

const CiTransport *udpTransport()
{
    return &g_udp;
}

const CiTransport *currentTransport()
{
    switch (conn().transport) {
    case kSerial:
        return &g_serial;
    case kIp:
        return &g_udp;
    default:
        return nullptr;
    }
}

// Filled only once the text has passed its checks, so a rejected text changes nothing in the
// connection record. Fields of the transport not chosen stay empty or zero.
struct ParsedConnection
{
    int transport = kNoTransport;
    std::string device;
    int baud = 0;
    std::string address;
};

// "COMn baud", "COMn/baud", a device path in place of COMn, or "TCPIP a.b.c.d". False for
// anything else.
bool ParseConnectionText(const char *text, ParsedConnection &out)
{
    const std::string s = text;
    std::size_t split = s.find(' ');
    // A device path contains slashes itself, so its baud rate follows the last one:
    // "/dev/ttyS0/9600" splits into "/dev/ttyS0" and "9600".
    if (split == std::string::npos)
        split = s[0] == '/' ? s.rfind('/') : s.find('/');
    if (split == std::string::npos || split == 0)
        return false;
    const std::string first = s.substr(0, split);
    const std::string second = s.substr(split + 1);
    const bool comName = first.size() >= 4 && equalNoCase(first.substr(0, 3).c_str(), "COM") && first[3] >= '1'
                         && first[3] <= '9';
    if (comName || first[0] == '/') {
        int baud = 0;
        std::size_t i = 0;
        while (i < second.size() && second[i] == ' ')
            ++i;
        // Reading stops at the first non-digit. Checking the bound after each digit keeps the
        // product within int: at most 10000000 * 10 + 9.
        for (; i < second.size() && std::isdigit(static_cast<unsigned char>(second[i])); ++i) {
            baud = baud * 10 + (second[i] - '0');
            if (baud > 10000000)
                return false;
        }
        // Also catches a missing rate, which leaves baud at 0.
        if (baud < 1200)
            return false;
        const std::string device = plat::comPortDevice(first);
        if (device.empty() || device.size() >= sizeof(conn().device))
            return false;
        out.transport = kSerial;
        out.device = device;
        out.baud = baud;
        return true;
    }
    if (equalNoCase(first.c_str(), "TCPIP")) {
        std::string address = second;
        while (!address.empty() && address.front() == ' ')
            address.erase(0, 1);
        if (address.empty() || address.size() >= sizeof(conn().ipAddress) || ::inet_addr(address.c_str()) == INADDR_NONE)
            return false;
        out.transport = kIp;
        out.address = address;
        return true;
    }
    return false;
}

namespace {

bool openTransport(ConnectionRecord &c)
{
    ResetProtocolState();
    if (c.transport == kSerial) {
        // A port left open, or one whose far end hung up, is closed first.
        if (IsComPortOpen())
            CloseComPort();
        return OpenComPort();
    }
    if (c.transport == kIp) {
        // Set for UDP on each open; the last Disconnect clears it.
        c.noBinaryFileCommands = true;
        return OpenUdpLink();
    }
    return false;
}

} // namespace

} // namespace corvane

using namespace corvane;

CORVANE_API int Connect(int owner, const char *connection)
{
    EnsureLibraryStarted();
    std::lock_guard lock(g_connectMutex);
    ConnectionRecord &c = conn();
    if (owner == 0 || !connection || !*connection || std::strlen(connection) >= sizeof(c.connection))
        return CORVANE_BAD_ARGUMENT;
    // The texts are compared, not their meaning: "com1 9600" shares with "COM1 9600", but
    // "COM1/9600" gets CORVANE_BUSY although it names the same port and rate.
    if (c.owner && (c.owner != owner || !equalNoCase(c.connection, connection)))
        return CORVANE_BUSY;
    if (c.transport == kNoTransport) {
        ParsedConnection parsed;
        if (!ParseConnectionText(connection, parsed))
            return CORVANE_BAD_ARGUMENT;
        c.transport = parsed.transport;
        setField(c.device, parsed.device.c_str());
        c.baud = parsed.baud;
        setField(c.ipAddress, parsed.address.c_str());
        setField(c.connection, connection);
        c.owner = owner;
    }
    // A failed reopening leaves count, owner and transport as they were, so the existing users'
    // Disconnects still balance.
    if (c.referenceCount > 0) {
        // Shared. A line that hung up since is opened again for all its users; "connected" is
        // never the answer for a dead line.
        if (!c.transportOpen && !openTransport(c))
            return CORVANE_OPEN_FAILED;
        ++c.referenceCount;
        return CORVANE_CONNECTED;
    }
    ++c.referenceCount;
    if (openTransport(c))
        return CORVANE_CONNECTED;
    // Undoes the first Connect entirely, so that another owner or another text can be tried next.
    --c.referenceCount;
    c.transport = kNoTransport;
    if (c.referenceCount == 0) {
        c.owner = 0;
        c.connection[0] = 0;
    }
    return CORVANE_OPEN_FAILED;
}

// The argument is ignored: any caller's Disconnect lowers the shared count.
CORVANE_API int Disconnect(int)
{
    EnsureLibraryStarted();
    std::lock_guard lock(g_connectMutex);
    ConnectionRecord &c = conn();
    // More Disconnects than Connects are ignored.
    if (c.referenceCount <= 0)
        return 0;
    if (--c.referenceCount > 0)
        return 0;
    // A transfer over this connection ends with its report instead of waiting for replies that
    // can no longer come.
    StopFileTransfers(true);
    if (c.transport == kSerial) {
        static const BYTE bye[2] = {'x', '\r'};
        if (IsComPortOpen()) {
            // The farewell must go out while the port is open; the pause comes between the last
            // write and the close.
            WriteComPort(1, bye);
            WriteComPort(1, bye + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            CloseComPort();
        }
    } else if (c.transport == kIp) {
        CloseUdpLink();
    }
    // Request and protocol state are cleared only after the link is closed, and the login dialog
    // is told after that.
    ClearCurrentRequest();
    ResetProtocolState();
    TellLoginLineClosed();
    c.loginResult[0] = 0;
    c.platformName[0] = 0;
    c.kernelVersion[0] = 0;
    c.kernelVersionNumber = 0;
    c.noBinaryFileCommands = false;
    c.passwordUsed = false;
    c.canForce = false;
    c.canBreakPoints = false;
    c.ioMode = false;
    c.projectName[0] = 0;
    c.runFile[0] = 0;
    c.buildDate = 0;
    c.owner = 0;
    c.connection[0] = 0;
    // With no transport set, the next Connect parses its text afresh and overwrites device, baud
    // and address, which are left as they are here.
    c.transport = kNoTransport;
    c.lockedByPassword = false;
    return 0;
}

CORVANE_API int p_Connect(int owner, const char *connection)
{
    return Connect(owner, connection);
}

CORVANE_API int p_Disconnect(int owner)
{
    return Disconnect(owner);
}
