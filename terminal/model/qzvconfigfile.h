#pragma once
// The .qzv configuration file (INI text, one section named by the controller type and "_IO")
// and the binary controller image YKVQZV.BIN.

#include <cstdint>
#include <string>

class CQZVKonfDoc;
namespace plat { class IniFile; }

// "YKVX_IO": the section of the controller type YKVX.
extern const char *const kConfigSection;

int ReadSystemData(CQZVKonfDoc &doc, const plat::IniFile &file);
void WriteSystemData(CQZVKonfDoc &doc, plat::IniFile &file);
int ReadModules(CQZVKonfDoc &doc, const plat::IniFile &file);
// The slot numbers past the terminal's last slot that the file gives a module ("48, 60"); empty
// when there are none.
std::string SlotsBeyondTheTerminal(const plat::IniFile &file);
void WriteModules(CQZVKonfDoc &doc, plat::IniFile &file);

// The same on a file path (read once, written once).
int ReadSystemData(CQZVKonfDoc &doc, const std::string &path);
bool WriteSystemData(CQZVKonfDoc &doc, const std::string &path);
int ReadModules(CQZVKonfDoc &doc, const std::string &path);
bool WriteModules(CQZVKonfDoc &doc, const std::string &path);

// The clock of the Timestamp key: seconds since 1970 in local time. Tests fix it; null restores it.
void SetConfigFileClock(std::int64_t (*clock)());

// The controller image of a default terminal configuration; false when it cannot be written.
bool WriteControllerImage(const std::string &path);
// Its bytes.
std::string BuildControllerImage();
