/*
 * Loads the search library when a binding is constructed, looks up its exports by name and starts
 * the search at once; destruction stops the search and then unloads. Clear, SetIPAddress and the
 * two copy methods go through the looked-up pointers and do nothing, or return 0, when a pointer
 * is null. A failed load leaves all the function pointers null, so callers get the same quiet
 * behaviour then.
 */
#include "link/zpwlibrary.h"

#include "platform/paths.h"

#include <QLibrary>

#include <cstdint>
#include <cstring>

namespace {

struct LibraryPath
{
    std::string folder;
    std::string dllName;
};

LibraryPath &libraryPath()
{
    static LibraryPath path;
    return path;
}

// Stands in for the library's first-scan flag when it has none: the pages update at once.
std::uint32_t g_noFirstScanExport = 1;

} // namespace

// Read once by each constructor: bindings that already exist keep the library they loaded.
void CZPWLibrary::SetLibraryPathForTest(const std::string &folder, const std::string &dllName)
{
    libraryPath() = {folder, dllName};
}

CZPWLibrary::CZPWLibrary()
{
    const LibraryPath &where = libraryPath();
    const std::string folder = where.folder.empty() ? plat::programFolder() : where.folder;
    const std::string name = where.dllName.empty() ? "ValtaroZPW.DLL" : where.dllName;
    const std::string path = plat::findFileNoCase(plat::joinPath(folder, plat::sharedLibraryFileName(name)));
    auto *library = new QLibrary(QString::fromStdString(path));
    if (!library->load()) {
        // m_library stays null here, which is what IsLoaded reports and what lets the destructor
        // return early.
        delete library;
        m_firstScan = &g_noFirstScanExport;
        return;
    }
    m_library = library;
    m_searchStart = reinterpret_cast<VoidFn>(library->resolve("SearchStart"));
    m_searchStop = reinterpret_cast<VoidFn>(library->resolve("SearchStop"));
    m_searchClear = reinterpret_cast<VoidFn>(library->resolve("SearchClear"));
    m_infoCopy = reinterpret_cast<CopyFn>(library->resolve("SearchInfoCopy"));
    m_infoCopyV7 = reinterpret_cast<CopyFn>(library->resolve("SearchInfoCopyV7"));
    m_setIPAddress = reinterpret_cast<SetIpFn>(library->resolve("SetIPAddress"));
    // This export is a variable, so the pointer is kept and its value is read later.
    m_firstScan = reinterpret_cast<const void *>(library->resolve("bFirstScan"));
    if (!m_firstScan)
        m_firstScan = &g_noFirstScanExport;
    if (m_searchStart)
        m_searchStart();
}

CZPWLibrary::~CZPWLibrary()
{
    if (!m_library)
        return;
    // The stop has to precede the unload, as its code lives in the library being unloaded.
    if (m_searchStop)
        m_searchStop();
    m_library->unload();
    delete m_library;
}

// Reads the flag afresh on each call, so a change made by the library is seen. The constructor
// leaves m_firstScan non-null on every path, hence no check.
int CZPWLibrary::FirstScan() const
{
    std::uint16_t value = 0;
    // The low 16 bits, as the flag is a 16-bit value in the library.
    std::memcpy(&value, m_firstScan, sizeof value);
    return value;
}

void CZPWLibrary::Clear()
{
    if (m_searchClear)
        m_searchClear();
}

namespace {

// The library's count is in the low word; what it claims beyond the buffer is not believed.
int copyInto(int (*copy)(void *, int, unsigned *), unsigned char *buffer, int capacity)
{
    if (!copy)
        return 0;
    unsigned unused = 0;
    // A return of 0x10003 counts as 3 records; a count of 250 with a capacity of 100 is reported
    // as 100.
    const int n = copy(buffer, capacity, &unused) & 0xFFFF;
    return n < capacity ? n : capacity;
}

} // namespace

int CZPWLibrary::CopyInfo(unsigned char *buffer, int capacity)
{
    return copyInto(m_infoCopy, buffer, capacity);
}

int CZPWLibrary::CopyInfoV7(unsigned char *buffer, int capacity)
{
    return copyInto(m_infoCopyV7, buffer, capacity);
}

void CZPWLibrary::SetIPAddress(const std::string &mac, const std::string &ip, const std::string &netmask)
{
    if (m_setIPAddress)
        m_setIPAddress(mac.c_str(), ip.c_str(), netmask.c_str());
}
