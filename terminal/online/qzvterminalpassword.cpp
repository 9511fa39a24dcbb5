/*
 * Keeps the default password in the user profile, with a built-in value to fall back on, so that a
 * reader gets a non-empty string.
 */
#include "terminal/online/qzvterminalpassword.h"

#include "platform/userprofile.h"

namespace {
constexpr const char *kSection = "PREFERENCES";
constexpr const char *kKey = "QZV_DEFAULT_PASSWORD";
constexpr const char *kFactoryPassword = "7391";
} // namespace

std::string QZVDefaultTerminalPassword()
{
    std::string password = plat::UserProfile::instance().getString(kSection, kKey, kFactoryPassword);
    // An entry stored as empty text falls back too.
    return password.empty() ? std::string(kFactoryPassword) : password;
}

void QZVSetDefaultTerminalPassword(const std::string &password)
{
    plat::UserProfile::instance().writeString(kSection, kKey, password.empty() ? nullptr : password.c_str());
}
