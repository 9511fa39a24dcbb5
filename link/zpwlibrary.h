#pragma once
// The program's binding of the controller search library ValtaroZPW, loaded by its plain name from
// the program's folder. Every export is optional; without the library every call does nothing.
// Constructing a binding starts the search, destroying it stops the search and unloads.

#include <string>

class QLibrary;

class CZPWLibrary
{
public:
    CZPWLibrary();
    ~CZPWLibrary();
    CZPWLibrary(const CZPWLibrary &) = delete;
    CZPWLibrary &operator=(const CZPWLibrary &) = delete;

    bool IsLoaded() const { return m_library != nullptr; }
    bool HasSearchStart() const { return m_searchStart != nullptr; }
    bool HasSearchClear() const { return m_searchClear != nullptr; }
    bool HasInfoCopy() const { return m_infoCopy != nullptr; }
    bool HasInfoCopyV7() const { return m_infoCopyV7 != nullptr; }
    bool HasSetIPAddress() const { return m_setIPAddress != nullptr; }

    // The low 16 bits of the library's first-scan flag (1 when the library has none).
    int FirstScan() const;
    void Clear();
    // Records copied into buffer (capacity records of 178 or 322 bytes); 0 without the export.
    int CopyInfo(unsigned char *buffer, int capacity);
    int CopyInfoV7(unsigned char *buffer, int capacity);
    void SetIPAddress(const std::string &mac, const std::string &ip, const std::string &netmask);

    // The folder and name to load from; the program's folder and "ValtaroZPW.DLL" when empty.
    static void SetLibraryPathForTest(const std::string &folder, const std::string &dllName);

private:
    using VoidFn = int (*)();
    using CopyFn = int (*)(void *, int, unsigned *);
    using SetIpFn = int (*)(const char *, const char *, const char *);

    QLibrary *m_library = nullptr;
    VoidFn m_searchStart = nullptr;
    VoidFn m_searchStop = nullptr;
    VoidFn m_searchClear = nullptr;
    CopyFn m_infoCopy = nullptr;
    CopyFn m_infoCopyV7 = nullptr;
    SetIpFn m_setIPAddress = nullptr;
    const void *m_firstScan = nullptr;
};
