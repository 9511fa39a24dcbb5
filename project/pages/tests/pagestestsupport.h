#pragma once
// Fixture pieces of the page tests: a temporary projects folder and user profile, a recorder of
// the message boxes with scripted answers, and run-time library folders of the test's own.

#include "tests/support/testfiles.h"
#include "ui/uimessagebox.h"

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class PagesEnvironment
{
public:
    PagesEnvironment();
    ~PagesEnvironment();
    PagesEnvironment(const PagesEnvironment &) = delete;
    PagesEnvironment &operator=(const PagesEnvironment &) = delete;

    // Creates project <name> with Project.QDN holding the given text.
    void MakeProject(const std::string &name, const QByteArray &qdn);
    // RUNTIME.<type> beside the test program, emptied; removed again at the end.
    QString RuntimeFolder(const std::string &type);
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }

    std::vector<std::string> messages;
    std::vector<unsigned> types;
    std::deque<int> answers; // answered in order; 1 (OK) when none is left

private:
    QTemporaryDir m_dir;
    std::string m_oldProfile;
    UiMessageBoxHandler m_previous;
    std::vector<QString> m_runtimes;
    std::unique_ptr<QLockFile> m_runtimeLock;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// Saves the widget's picture when QZV_SCREENSHOTS names a folder.
void SaveScreenshot(QWidget *widget, const char *name);
