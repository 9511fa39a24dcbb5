// A search library for the tests: the records it hands out are the ones the test put in with
// ZpwTestScript. Built in two variants: complete, and (ZPW_MINIMAL) with only SearchStart and
// SearchInfoCopy.

#include <cstring>
#include <string>
#include <vector>

#define ZPW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<unsigned char> g_records; // 322-byte records
int g_count = 0;
int g_starts = 0;
int g_stops = 0;
int g_clears = 0;
std::string g_setIp;

int copy(void *buffer, int capacity, std::size_t size)
{
    int n = 0;
    for (; n < g_count && n < capacity; ++n)
        std::memcpy(static_cast<unsigned char *>(buffer) + std::size_t(n) * size, g_records.data() + std::size_t(n) * 322,
                    size);
    return n;
}

} // namespace

// Scripting and inspection by the tests.
ZPW_EXPORT void ZpwTestScript(const void *records, int count)
{
    g_records.assign(static_cast<const unsigned char *>(records), static_cast<const unsigned char *>(records) + count * 322);
    g_count = count;
}

ZPW_EXPORT int ZpwTestCounter(int which)
{
    return which == 0 ? g_starts : which == 1 ? g_stops : g_clears;
}

ZPW_EXPORT const char *ZpwTestLastSetIp()
{
    return g_setIp.c_str();
}

ZPW_EXPORT int SearchStart()
{
    return ++g_starts;
}

ZPW_EXPORT int SearchInfoCopy(void *buffer, int capacity, unsigned *)
{
    return copy(buffer, capacity, 178);
}

#ifndef ZPW_MINIMAL
extern "C" {
__attribute__((visibility("default"))) unsigned short bFirstScan = 1;
}

ZPW_EXPORT int SearchStop()
{
    return ++g_stops;
}

ZPW_EXPORT int SearchClear()
{
    ++g_clears;
    g_count = 0;
    return 1;
}

ZPW_EXPORT int SearchInfoCopyV7(void *buffer, int capacity, unsigned *)
{
    return copy(buffer, capacity, 322);
}

ZPW_EXPORT int SetIPAddress(const char *mac, const char *ip, const char *netmask)
{
    g_setIp = std::string(mac) + "|" + ip + "|" + netmask;
    return 1;
}
#endif
