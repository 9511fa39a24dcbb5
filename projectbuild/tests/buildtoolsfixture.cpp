/*
 * Gives each test its own surroundings: SetUp points the user profile, the projects folder and the
 * message bar at the fixture's temporary folder and members, and TearDown detaches the bar, closes
 * the project and restores the profile path. The file helpers take paths relative to that folder,
 * and openProject builds on writeFile. MakeRunImage works purely in memory and needs none of this
 * state.
 */
#include "projectbuild/tests/buildtoolsfixture.h"

#include "appservices/shellhelpers.h"
#include "projectbuild/runimage.h"
#include "platform/userprofile.h"
#include "project/jqxproject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

::testing::AssertionResult CopySampleRuntime(const QString &runtime)
{
    const QString source = qEnvironmentVariable("QZV_SOURCE_DIR") + "/projectbuild/tests/data/RUNTIME.YKV";
    QDir().mkpath(runtime);
    for (const QString &name : QDir(source).entryList(QDir::Files)) {
        // QFile::copy does not overwrite, so a runtime folder that already holds one of these
        // names ends in a failure result.
        if (!QFile::copy(source + "/" + name, runtime + "/" + name))
            return ::testing::AssertionFailure() << "cannot copy " << name.toStdString();
    }
    if (!QFile::copy(QCoreApplication::applicationDirPath() + "/projectbuild_argrecorder", runtime + "/MKDATA"))
        return ::testing::AssertionFailure() << "cannot copy the argument recorder";
    return ::testing::AssertionSuccess();
}

void BuildToolsTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_oldProfile = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
    ResetTimeBiasForTest();
    SetProjectsDir(projectsDir());
    SetMessageBar(&m_bar);
}

void BuildToolsTest::TearDown()
{
    // The bar is a member of this fixture and dies with it, so it is detached first; closing the
    // project can then no longer print into it.
    SetMessageBar(nullptr);
    GetProject()->Close();
    plat::UserProfile::instance().setPath(m_oldProfile);
    ResetTimeBiasForTest();
}

void BuildToolsTest::writeFile(const std::string &relative, const std::string &bytes)
{
    const QString path = m_dir.filePath(QString::fromStdString(relative));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Opened without the Text flag, so "\r\n" and binary images reach the disk byte for byte.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string BuildToolsTest::readFile(const std::string &relative) const
{
    QFile file(m_dir.filePath(QString::fromStdString(relative)));
    // A file that cannot be opened reads like an empty one; use exists() to tell them apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool BuildToolsTest::exists(const std::string &relative) const
{
    return QFileInfo::exists(m_dir.filePath(QString::fromStdString(relative)));
}

void BuildToolsTest::openProject(const std::string &qdn, const std::string &name)
{
    writeFile(name + "/Project.QDN", qdn);
    ASSERT_EQ(GetProject()->Open(name), 1);
}

void BuildToolsTest::setTime(const std::string &relative, std::int64_t time)
{
    ASSERT_TRUE(SetFileTime64(m_dir.filePath(QString::fromStdString(relative)).toStdString(), time)) << relative;
}

std::vector<std::uint8_t> MakeRunImage(const std::vector<std::pair<int, std::vector<std::uint8_t>>> &records)
{
    std::vector<std::uint8_t> image;
    auto word = [&image](unsigned value) {
        image.push_back(static_cast<std::uint8_t>(value));
        image.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    for (const auto &[type, payload] : records) {
        // The size field counts the two checksum bytes but the checksum covers the payload alone.
        // Type 1 with three payload bytes gives 01 80, 05 00, the checksum, then the payload: nine
        // bytes. A payload above 65533 bytes would overflow the 16-bit size.
        word(0x8000u | static_cast<unsigned>(type));
        word(static_cast<unsigned>(payload.size() + 2));
        word(RunChecksum(payload.data(), payload.size()));
        image.insert(image.end(), payload.begin(), payload.end());
    }
    // The end record is two zero words without a checksum, so an empty list still gives four
    // bytes.
    word(0);
    word(0);
    return image;
}
