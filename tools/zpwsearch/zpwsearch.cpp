// The controller search library ValtaroZPW. A search thread sends the command interpreter's probe
// byte to UDP port 991 of every address named in "ValtaroZPW.ini" beside the library
// ([Search] Hosts=127.0.0.5 10.0.0.7, Port=991) and keeps one record per address that has
// answered; the record says whether it answered the last round. Without that file it finds
// nothing. Addresses cannot be set: no record offers it, and there is no SetIPAddress export.

#include "link/zpwrecord.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define ZPW_EXPORT extern "C" __attribute__((visibility("default")))

// 0 until the first round of the search is over.
extern "C" {
__attribute__((visibility("default"))) unsigned short bFirstScan = 0;
}

namespace {

constexpr unsigned char kProbe = 0x14;
constexpr auto kRoundPause = std::chrono::seconds(2);
constexpr int kAnswerWaitMs = 300;

struct Device
{
    std::string address;
    std::string banner;
    std::string mac;
    bool answered = false;
};

struct Search
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Device> devices;
    std::thread thread;
    bool running = false;
    int users = 0; // every SearchStart needs its SearchStop
};

Search &search()
{
    static Search s;
    return s;
}

std::string trim(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string libraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&search), &info) == 0 || !info.dli_fname)
        return ".";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct Settings
{
    std::vector<std::string> hosts;
    int port = 991;
};

// [Search] Hosts= and Port= of ValtaroZPW.ini; names compared without regard to case.
Settings readSettings()
{
    Settings settings;
    std::ifstream in(libraryFolder() + "/ValtaroZPW.ini");
    std::string line;
    bool inSearch = false;
    auto lower = [](std::string s) {
        for (char &c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            inSearch = lower(line) == "[search]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inSearch || eq == std::string::npos)
            continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "hosts") {
            std::string list = value;
            for (char &c : list)
                if (c == ',' || c == ';')
                    c = ' ';
            std::istringstream words(list);
            std::string host;
            in_addr check{};
            while (words >> host) {
                if (::inet_pton(AF_INET, host.c_str(), &check) == 1)
                    settings.hosts.push_back(host);
            }
        } else if (key == "port") {
            settings.port = std::atoi(value.c_str());
        }
    }
    return settings;
}

// The MAC address the system learnt for an address (ARP table); empty when it knows none.
std::string macOf(const std::string &address)
{
    std::ifstream arp("/proc/net/arp");
    std::string line;
    std::getline(arp, line);
    while (std::getline(arp, line)) {
        std::istringstream fields(line);
        std::string ip, hw, flags, mac;
        if (fields >> ip >> hw >> flags >> mac && ip == address && mac != "00:00:00:00:00:00") {
            // Twelve hex digits: the record's field holds 15 characters.
            std::erase(mac, ':');
            return mac;
        }
    }
    return {};
}

// Sends the probe and waits for the banner; false when nothing answers in time.
bool probe(const std::string &address, int port, std::string &banner)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    bool answered = false;
    if (::sendto(fd, &kProbe, 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == 1) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kAnswerWaitMs) == 1) {
            char buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (n >= 0 && from.sin_addr.s_addr == to.sin_addr.s_addr) {
                banner.assign(buffer, std::size_t(n));
                answered = true;
            }
        }
    }
    ::close(fd);
    return answered;
}

void searchLoop()
{
    Search &s = search();
    for (;;) {
        const Settings settings = readSettings();
        for (const std::string &host : settings.hosts) {
            std::string banner;
            const bool answered = probe(host, settings.port, banner);
            const std::string mac = answered ? macOf(host) : std::string();
            std::lock_guard lock(s.mutex);
            if (!s.running)
                return;
            Device *device = nullptr;
            for (Device &d : s.devices)
                if (d.address == host)
                    device = &d;
            if (!device && answered) {
                s.devices.push_back({host, {}, {}, false});
                device = &s.devices.back();
            }
            if (!device)
                continue;
            device->answered = answered;
            if (answered) {
                device->banner = trim(banner);
                device->mac = mac;
            }
        }
        std::unique_lock lock(s.mutex);
        bFirstScan = 1;
        if (s.wake.wait_for(lock, kRoundPause, [&] { return !s.running; }))
            return;
    }
}

int copy(void *buffer, int capacity, std::size_t size)
{
    if (!buffer || capacity <= 0)
        return 0;
    Search &s = search();
    std::lock_guard lock(s.mutex);
    int count = 0;
    for (const Device &d : s.devices) {
        if (count >= capacity)
            break;
        auto *record = static_cast<unsigned char *>(buffer) + std::size_t(count) * size;
        std::memset(record, 0, size);
        // Listed whatever its CPU: the search only knows what the banner says.
        zpw::setStatus(record, std::uint16_t(zpw::kAlwaysListed | (d.answered ? zpw::kFound : 0)));
        zpw::setText(record, zpw::kAddress, 16, d.address);
        zpw::setText(record, zpw::kMac, 16, d.mac);
        const std::string firstLine = d.banner.substr(0, d.banner.find_first_of("\r\n"));
        zpw::setText(record, zpw::kCpu, 64, firstLine);
        zpw::setText(record, zpw::kIpAddress, 16, d.address);
        if (size >= zpw::kRecordSizeV7)
            zpw::setText(record, zpw::kKernel, 64, firstLine);
        ++count;
    }
    return count;
}

} // namespace

ZPW_EXPORT int SearchStart()
{
    Search &s = search();
    std::lock_guard lock(s.mutex);
    if (s.users++ > 0)
        return 1;
    s.running = true;
    s.thread = std::thread(searchLoop);
    return 1;
}

ZPW_EXPORT int SearchStop()
{
    Search &s = search();
    {
        std::lock_guard lock(s.mutex);
        if (s.users == 0 || --s.users > 0)
            return 1;
        s.running = false;
    }
    s.wake.notify_all();
    if (s.thread.joinable())
        s.thread.join();
    return 1;
}

ZPW_EXPORT int SearchClear()
{
    std::lock_guard lock(search().mutex);
    search().devices.clear();
    return 1;
}

ZPW_EXPORT int SearchInfoCopy(void *buffer, int capacity, unsigned *)
{
    return copy(buffer, capacity, zpw::kRecordSize);
}

ZPW_EXPORT int SearchInfoCopyV7(void *buffer, int capacity, unsigned *)
{
    return copy(buffer, capacity, zpw::kRecordSizeV7);
}

// SetIPAddress is left out on purpose: this library cannot change a device's address, and
// without the export the program hides its Set IP Address button.
