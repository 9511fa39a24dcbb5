/*
 * Keeps the path of one INI file per process and routes typed reads and writes of settings to the
 * private-profile functions on that file. The first call of instance() sets the path, and the
 * setters can replace it later. Integers and binary data pass through writeString as text, so they
 * share its creation of the folder and its rules for null pointers. Nothing is cached here: each
 * read or write hands the current path to the profile functions.
 */
#include "platform/userprofile.h"

#include "platform/privateprofile.h"
#include "platform/textfold.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

std::mutex g_pathMutex;

// A non-empty QZV_PROFILE wins over both arguments, so setApplication has no effect on the path
// while it is set. setPath bypasses this function and is not overridden.
std::string defaultPath(std::string_view company, std::string_view application)
{
    if (const char *env = std::getenv("QZV_PROFILE"); env && *env)
        return env;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return QString(folder + QLatin1Char('/') + QString::fromStdString(std::string(company)) + QLatin1Char('/')
            + QString::fromStdString(std::string(application)) + QStringLiteral(".ini"))
        .toStdString();
}

// mkpath also succeeds when the folder already exists, so this can run before each write.
bool ensureFolder(const std::string &file)
{
    const QFileInfo info(QString::fromStdString(file));
    return QDir().mkpath(info.absolutePath());
}

} // namespace

UserProfile &UserProfile::instance()
{
    static UserProfile profile;
    return profile;
}

UserProfile::UserProfile()
{
    // The application name is read once, when the store is first used. A name given to
    // QCoreApplication afterwards needs setApplication to reach the path.
    const std::string app = QCoreApplication::applicationName().isEmpty()
        ? std::string("QZV-VKW")
        : QCoreApplication::applicationName().toStdString();
    m_path = defaultPath("Valtaro", app);
}

void UserProfile::setApplication(std::string_view company, std::string_view application)
{
    std::lock_guard lock(g_pathMutex);
    m_path = defaultPath(company, application);
}

void UserProfile::setPath(std::string path)
{
    std::lock_guard lock(g_pathMutex);
    m_path = std::move(path);
}

const std::string &UserProfile::path() const
{
    return m_path;
}

std::string UserProfile::getString(std::string_view section, std::string_view key, std::string_view def) const
{
    return GetPrivateProfileString(section, key, def, m_path);
}

int UserProfile::getInt(std::string_view section, std::string_view key, int def) const
{
    return static_cast<int>(GetPrivateProfileInt(section, key, def, m_path));
}

bool UserProfile::getBinary(std::string_view section, std::string_view key, std::vector<unsigned char> &data) const
{
    // Tells a missing key, which fails, from a present key with an empty value, which succeeds
    // with no bytes.
    if (!hasKey(section, key))
        return false;
    const std::string hex = getString(section, key);
    if (hex.size() % 2 != 0)
        return false;
    std::vector<unsigned char> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "1F" gives 1 * 16 + 15 = 31. The caller's vector is
        // replaced after the last pair, so a bad digit leaves it unchanged.
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    data = std::move(out);
    return true;
}

bool UserProfile::writeString(const char *section, const char *key, const char *value)
{
    // A null key or value means deletion, which needs no folder, so none is created for it.
    if (key && value && !ensureFolder(m_path))
        return false;
    return WritePrivateProfileString(section, key, value, m_path);
}

bool UserProfile::writeSection(const char *section, const std::vector<std::string> &lines)
{
    if (!section || !ensureFolder(m_path))
        return false;
    return WritePrivateProfileSection(section, lines, m_path);
}

bool UserProfile::writeInt(const char *section, const char *key, int value)
{
    return writeString(section, key, std::to_string(value).c_str());
}

// Writes two upper-case digits per byte, high half first, as getBinary expects. Empty data becomes
// an empty string, not a null pointer, so the key is kept.
bool UserProfile::writeBinary(const char *section, const char *key, const std::vector<unsigned char> &data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (unsigned char b : data) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return writeString(section, key, hex.c_str());
}

bool UserProfile::hasKey(std::string_view section, std::string_view key) const
{
    for (const auto &k : GetPrivateProfileKeys(section, m_path))
        if (equalNoCase(k, key))
            return true;
    return false;
}

std::vector<std::string> UserProfile::keys(std::string_view section) const
{
    return GetPrivateProfileKeys(section, m_path);
}

} // namespace plat
