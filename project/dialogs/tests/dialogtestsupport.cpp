/*
 * Gives each dialog test its own projects folder and profile file in a temporary directory, and
 * swaps the real message boxes for a recorder with scripted answers. SetUp saves the old profile
 * path and box handler, which are global state, and TearDown puts them back, so a fixture that
 * overrides either method has to call the base version.
 */
#include "project/dialogs/tests/dialogtestsupport.h"

#include "platform/userprofile.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"
#include "tests/support/scriptedanswers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dlgtest {

void SaveShot(QWidget *widget, const char *name)
{
    if (const char *folder = std::getenv("QZV_SCREENSHOTS"))
        widget->grab().save(QString::fromLocal8Bit(folder) + "/" + QString::fromLatin1(name) + ".png");
}

void ProjectFolderTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_oldProfile = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
    QDir().mkpath(m_dir.filePath("projects"));
    SetProjectsDir(m_dir.filePath("projects").toStdString());
    GetProjectDialogHooks() = {};
    m_previous = SetUiMessageBoxHandler(testsupport::RecordAndAnswer(m_messages, m_answers));
}

void ProjectFolderTest::TearDown()
{
    SetUiMessageBoxHandler(m_previous);
    // The project is closed while the temporary profile is still in force; the old path comes back
    // last.
    GetProject()->Close();
    GetProjectDialogHooks() = {};
    plat::UserProfile::instance().setPath(m_oldProfile);
}

void ProjectFolderTest::MakeProject(const char *name, const QByteArray &projectFile)
{
    WriteFile(ProjectsPath(QString::fromLatin1(name) + "/Project.QDN"), projectFile);
}


QString ProjectFolderTest::ProjectsPath(const QString &relative) const
{
    // Without an argument this is the folder itself, with no slash at its end.
    return relative.isEmpty() ? m_dir.filePath("projects") : m_dir.filePath("projects/" + relative);
}

} // namespace dlgtest
