/*
 * Looks up connection and online settings in a fixed order: the loaded project, then the user
 * profile, then a default; for the address, the override comes before them all. The project
 * access, the adapter probe and the override are process-wide state put in through the Set
 * functions, and the project is asked again at every read. SetCiSettings stores new values so that
 * the getters find them, and GetConnectString joins the getters' results into one text.
 */
#include "appservices/cisettings.h"

#include "platform/userprofile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kSection = "PREFERENCES";

CiProjectAccess &projectAccess()
{
    static CiProjectAccess access;
    return access;
}

std::function<int()> &adapterProbe()
{
    static std::function<int()> probe;
    return probe;
}

std::string &ipOverride()
{
    static std::string text;
    return text;
}

bool projectOpen()
{
    // Both functions must be set before isOpen is called, since calling an empty std::function
    // throws. write is not covered here and is tested where it is used.
    const auto &p = projectAccess();
    return p.isOpen && p.read && p.isOpen();
}

std::string projectValue(const char *key)
{
    return projectOpen() ? projectAccess().read(kSection, key) : std::string();
}

plat::UserProfile &userProfile()
{
    return plat::UserProfile::instance();
}

// CI_METHOD and ONLINE_REFRESH_INTERVAL: a project value counts unless it is empty or -1.
int readIntWithProject(const char *key, int def, int *out)
{
    *out = -1;
    // The mark for no value is -1 because 0 is a real setting: a project text of "0" gives 0 and
    // returns 1.
    const std::string text = projectValue(key);
    if (!text.empty())
        *out = std::atoi(text.c_str());
    if (*out != -1)
        return 1;
    *out = userProfile().getInt(kSection, key, def);
    return 0;
}

} // namespace

bool GetCiProjectSetting(const char *key, std::string *value)
{
    if (!projectOpen())
        return false;
    // An absent key still returns true, with an empty text, so callers must test the text as well.
    if (value)
        *value = projectAccess().read(kSection, key);
    return true;
}

void SetCiProjectAccess(CiProjectAccess access)
{
    projectAccess() = std::move(access);
}

void SetCiAdapterPortProbe(std::function<int()> probe)
{
    adapterProbe() = std::move(probe);
}

void SetCiIpOverride(const std::string &address)
{
    ipOverride() = address;
}

const std::string &GetCiIpOverride()
{
    return ipOverride();
}

int GetCiMethod(int *out)
{
    return readIntWithProject("CI_METHOD", 0, out);
}

int GetOnlineRefreshInterval(int *out)
{
    return readIntWithProject("ONLINE_REFRESH_INTERVAL", 1000, out);
}

void SetOnlineRefreshInterval(int interval)
{
    userProfile().writeInt(kSection, "ONLINE_REFRESH_INTERVAL", interval);
}

int GetCiComPort(std::string *out)
{
    *out = projectValue("COM_CI_PORT");
    if (!out->empty())
        return 1;
    *out = userProfile().getString(kSection, "COM_CI_PORT");
    if (!out->empty())
        return 0;
    // The first pair of brackets fetches the stored function, the second runs it. A result of 3
    // gives "COM3"; no probe or a result of 0 gives "COM1".
    int port = adapterProbe() ? adapterProbe()() : 0;
    if (port <= 0)
        port = 1;
    *out = "COM" + std::to_string(port);
    return 0;
}

int GetCiBaudRate(long *out)
{
    *out = 0;
    const std::string text = projectValue("COM_CI_BAUDRATE");
    if (!text.empty())
        *out = std::atol(text.c_str());
    // Here 0 means no value, so a project text of "0" or one that is not a number falls through to
    // the profile.
    if (*out != 0)
        return 1;
    *out = userProfile().getInt(kSection, "COM_CI_BAUDRATE", 57600);
    return 0;
}

int GetCiIpAddress(std::string *out)
{
    *out = ipOverride();
    if (!out->empty())
        return 1;
    *out = projectValue("IP_CI_ADDRESS");
    if (!out->empty())
        return 1;
    *out = userProfile().getString(kSection, "IP_CI_ADDRESS", "0.0.0.0");
    return 0;
}

void SetCiSettings(int method, const std::string &port, unsigned long baud, const std::string &ip, bool toProject)
{
    char baudText[32];
    std::snprintf(baudText, sizeof baudText, "%lu", baud);
    // GetCiIpAddress asks the override first, so if it stayed, the address written below would not
    // be used.
    ipOverride().clear();

    const auto &project = projectAccess();
    // Without a loaded project there is no project file to hold the values: they go to the user
    // profile instead of nowhere.
    if (toProject && projectOpen() && project.write) {
        // The project gets "1" or "0", with any other method stored as "0"; the profile branch
        // stores the number as it is.
        project.write(kSection, "CI_METHOD", method == 1 ? "1" : "0");
        project.write(kSection, "COM_CI_PORT", port.c_str());
        project.write(kSection, "COM_CI_BAUDRATE", baudText);
        project.write(kSection, "IP_CI_ADDRESS", ip.c_str());
        return;
    }
    userProfile().writeInt(kSection, "CI_METHOD", method);
    userProfile().writeString(kSection, "COM_CI_PORT", port.c_str());
    userProfile().writeInt(kSection, "COM_CI_BAUDRATE", static_cast<int>(baud));
    userProfile().writeString(kSection, "IP_CI_ADDRESS", ip.c_str());
    // Project values go before the profile's, so the four keys are deleted from an open project;
    // otherwise they would hide what was just saved.
    if (projectOpen() && project.write) {
        for (const char *key : {"CI_METHOD", "COM_CI_PORT", "COM_CI_BAUDRATE", "IP_CI_ADDRESS"})
            project.write(kSection, key, nullptr);
    }
}

const char *GetConnectString()
{
    static char buffer[100];
    std::string text;
    int method = 0;
    GetCiMethod(&method);
    // A method other than 0 or 1 matches no branch and leaves the text empty.
    if (method == 0) {
        std::string port;
        long baud = 0;
        GetCiComPort(&port);
        GetCiBaudRate(&baud);
        text = port + ' ' + std::to_string(static_cast<unsigned long>(baud));
    } else if (method == 1) {
        std::string ip;
        GetCiIpAddress(&ip);
        text = "TCPIP " + ip;
    }
    // A text that does not fit would reach the library cut and so name another peer: send none.
    if (text.size() >= sizeof buffer)
        text.clear();
    // At most 99 characters are left here, so the copy fits the 100 bytes with its ending null.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}
