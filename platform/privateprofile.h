#pragma once
// INI files with the rules the system's files were written under: section and key names compared
// without regard to case, the first match wins, a missing value gives the default, a null value
// deletes the key and a null key deletes the section, a rewrite keeps the order and every line it
// does not touch as stored. CR LF and LF files read alike; new files are written with CR LF.
// Text is kept as the bytes of the file (Windows-1252).

#include "platform/export.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// One INI file held in memory, for readers and writers that touch many keys at once.
class QZVPLATFORM_EXPORT IniFile
{
public:
    IniFile();
    explicit IniFile(std::string path); // loads when the file exists
    ~IniFile();
    IniFile(const IniFile &other);
    IniFile &operator=(const IniFile &other);
    IniFile(IniFile &&) noexcept;
    IniFile &operator=(IniFile &&) noexcept;

    const std::string &path() const;
    bool load(const std::string &path); // false when it cannot be read (the content is then empty)
    void loadText(std::string_view text);
    // Writes through a temporary file moved into place; false (old file intact) on failure, also
    // when the disk fills up while the file is written.
    bool save();
    bool saveAs(const std::string &path);
    std::string text() const;
    // Whether text() is still the text last loaded or saved.
    bool isUnchanged() const;
    // Builds every look-up index now, so that const readers on several threads write nothing.
    void buildIndexes() const;

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::string get(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Whole-number prefix of the value (decimal, optional sign), def when missing or not a number.
    int getInt(std::string_view section, std::string_view key, int def) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
    void removeKey(std::string_view section, std::string_view key);
    void removeSection(std::string_view section);

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keys(std::string_view section) const;
    // The section's entries as stored ("key=value" lines, comments left out).
    std::vector<std::string> sectionLines(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
    void replaceSection(std::string_view section, const std::vector<std::string> &lines);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The private-profile functions on a file name (found without regard to case). They may be called
// from any thread; parsed files are kept in a cache that notices changes on disk by size and time.
// A write goes through a temporary file moved into place and fails (old file intact) for a
// read-only file or a missing folder.
QZVPLATFORM_EXPORT std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                                       std::string_view def, const std::string &file);
// Win32 form: copies into buffer, returns the number of characters copied.
QZVPLATFORM_EXPORT DWORD GetPrivateProfileString(const char *section, const char *key, const char *def,
                                                 char *buffer, DWORD size, const char *file);
QZVPLATFORM_EXPORT UINT GetPrivateProfileInt(std::string_view section, std::string_view key, int def,
                                             const std::string &file);
// key == nullptr deletes the section, value == nullptr deletes the key. False when the file
// cannot be written.
QZVPLATFORM_EXPORT bool WritePrivateProfileString(const char *section, const char *key, const char *value,
                                                  const std::string &file);
QZVPLATFORM_EXPORT std::vector<std::string> GetPrivateProfileSectionNames(const std::string &file);
QZVPLATFORM_EXPORT std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::string &file);
QZVPLATFORM_EXPORT std::vector<std::string> GetPrivateProfileSection(std::string_view section, const std::string &file);
QZVPLATFORM_EXPORT bool WritePrivateProfileSection(std::string_view section, const std::vector<std::string> &lines,
                                                   const std::string &file);

// Holds back the writes to one file: while a batch is open, the write functions above change the
// parsed file only (every reader in the process sees the changes) and report success; flush() and
// the end of the last batch write the file once. A flush that fails keeps the changes for the
// next flush; at the end of the batch they are dropped and the file on disk stays as it was.
class QZVPLATFORM_EXPORT PrivateProfileBatch
{
public:
    explicit PrivateProfileBatch(const std::string &file);
    ~PrivateProfileBatch();
    PrivateProfileBatch(const PrivateProfileBatch &) = delete;
    PrivateProfileBatch &operator=(const PrivateProfileBatch &) = delete;

    // Writes the held-back changes now; false when the file could not be written.
    bool flush();

private:
    std::string m_path;
};

} // namespace plat
