#pragma once
// A user profile of the test's own in a temporary folder, the previous one back at the end.

#include "platform/userprofile.h"

#include <QTemporaryDir>

#include <string>

class TempProfile
{
public:
    TempProfile() : m_old(plat::UserProfile::instance().path())
    {
        plat::UserProfile::instance().setPath(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
    }
    ~TempProfile() { plat::UserProfile::instance().setPath(m_old); }
    TempProfile(const TempProfile &) = delete;
    TempProfile &operator=(const TempProfile &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::string m_old;
};
