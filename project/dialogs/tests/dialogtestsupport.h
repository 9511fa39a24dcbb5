#pragma once
// Shared set-up of the project dialog tests: a temporary projects folder, a recorder of the message
// boxes with scripted answers, driving modal dialogs offscreen and saving their pictures.

#include "tests/support/testfiles.h"
#include "tests/support/whenmodal.h"
#include "ui/uimessagebox.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dlgtest {

using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::WhenModal;

// With QZV_SCREENSHOTS set: the widget's picture as <folder>/<name>.png, to look at by eye.
void SaveShot(QWidget *widget, const char *name);

class ProjectFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A project folder with a project file of this text.
    void MakeProject(const char *name, const QByteArray &projectFile);
    QString ProjectsPath(const QString &relative = {}) const;

    // The texts of the boxes shown so far; answers are taken from m_answers (front first), 1 (OK)
    // when none is left.
    std::vector<std::string> m_messages;
    std::deque<int> m_answers;
    QTemporaryDir m_dir;

private:
    UiMessageBoxHandler m_previous;
    std::string m_oldProfile;
};

} // namespace dlgtest
