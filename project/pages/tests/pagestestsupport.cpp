/*
 * Points the process at a temporary profile, a temporary projects folder and scripted message
 * boxes, and puts the earlier profile and handler back on destruction. These settings are
 * process-wide, so two environments must not overlap in time. Run-time folders lie outside the
 * temporary directory, hence their separate list and lock.
 */
#include "pagestestsupport.h"

#include "platform/paths.h"
#include "platform/userprofile.h"
#include "project/jqxproject.h"
#include "tests/support/scriptedanswers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QWidget>

PagesEnvironment::PagesEnvironment()
{
    EXPECT_TRUE(m_dir.isValid());
    m_oldProfile = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
    QDir().mkpath(m_dir.filePath("projects"));
    SetProjectsDir(m_dir.filePath("projects").toStdString());
    m_previous = SetUiMessageBoxHandler(testsupport::RecordAndAnswer(messages, answers, &types));
}

PagesEnvironment::~PagesEnvironment()
{
    // The recorder holds the address of types, so it has to go before the members die.
    SetUiMessageBoxHandler(m_previous);
    GetProject()->Close();
    for (const QString &folder : m_runtimes)
        QDir(folder).removeRecursively();
    // Unlock only after the folders are gone; a test process waiting for the lock could otherwise
    // lose its new ones.
    m_runtimeLock.reset();
    plat::UserProfile::instance().setPath(m_oldProfile);
}

void PagesEnvironment::MakeProject(const std::string &name, const QByteArray &qdn)
{
    WriteFile(m_dir.filePath(QString::fromStdString("projects/" + name + "/Project.QDN")), qdn);
}

QString PagesEnvironment::RuntimeFolder(const std::string &type)
{
    const QString program = QString::fromStdString(plat::programFolder());
    // The run-time folders lie beside the test program, shared by the tests that run at once.
    if (!m_runtimeLock) {
        m_runtimeLock = std::make_unique<QLockFile>(program + "/RUNTIME.pagestest.lock");
        // A lock file older than two minutes counts as stale and may be taken over by a waiting
        // process.
        m_runtimeLock->setStaleLockTime(120000);
        m_runtimeLock->lock();
    }
    const QString folder = program + "/RUNTIME." + QString::fromStdString(type);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    m_runtimes.push_back(folder);
    return folder;
}

void SaveScreenshot(QWidget *widget, const char *name)
{
    if (const char *folder = std::getenv("QZV_SCREENSHOTS")) {
        widget->adjustSize();
        widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
}
