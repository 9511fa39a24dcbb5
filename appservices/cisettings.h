#pragma once
// The connection and online settings of the user profile (section PREFERENCES) with their
// per-project override, and the connection string handed to the access library's Connect.
// The project file lies in a layer above this one, so the application object plugs its access in.

#include <functional>
#include <string>

// How the settings reach the loaded project's file. Unset members mean "no project loaded".
struct CiProjectAccess
{
    std::function<bool()> isOpen;
    std::function<std::string(const char *section, const char *key)> read;    // "" when absent
    std::function<void(const char *section, const char *key, const char *value)> write; // null value deletes
};

void SetCiProjectAccess(CiProjectAccess access);
// The smallest COM number of the maker's adapter found by the port scan, 0 for none.
void SetCiAdapterPortProbe(std::function<int()> probe);

// The command-line IP override; emptied whenever the connection settings are written.
void SetCiIpOverride(const std::string &address);
const std::string &GetCiIpOverride();

// Each returns 1 when the value came from the project file (or, for the address, from the
// command-line override) and 0 when it came from the user profile or a default.
int GetCiMethod(int *out);
int GetCiComPort(std::string *out);
int GetCiBaudRate(long *out);
int GetCiIpAddress(std::string *out);
int GetOnlineRefreshInterval(int *out);
void SetOnlineRefreshInterval(int interval);
void SetCiSettings(int method, const std::string &port, unsigned long baud, const std::string &ip, bool toProject);

// A key of the loaded project's PREFERENCES; false (value untouched) when no project is loaded.
bool GetCiProjectSetting(const char *key, std::string *value);

// "COM1 57600", "TCPIP 10.0.0.2" or "" (at most 99 characters, in one process-wide buffer that
// every call rebuilds).
const char *GetConnectString();
