#pragma once
// Shared set-up of the application tests: a temporary user profile, the shipped catalogue beside
// the test program, and answering the message boxes that the code under test shows.

#include "tests/support/testfiles.h"
#include "tests/support/whenmodal.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace apptest {

// A fresh profile file in dir (through QZV_PROFILE) and the catalogue folder QZV beside the test
// program.
void UseFreshProfile(const QTemporaryDir &dir);

// Answers the next modal box: calls inspect with it (may be empty) and presses button text (or
// closes it when buttonText is empty). Polls until a box appears.
struct SeenBox
{
    QString objectName;
    QString title;
    QString text;
    int icon = -1;
    bool seen = false;
};
void AnswerNextBox(SeenBox *seen, const QString &buttonText = {});
// Drops the answers still waiting for a box (every test's end).
void CancelPendingAnswers();

using testsupport::ReadFile;
using testsupport::WriteFile;

// Writes a configuration with a few catalogue modules to path.
bool WriteSampleConfiguration(const std::string &path);

} // namespace apptest

namespace apptest {
// Closes the modal box that is open after ms milliseconds.
void AnswerNextBoxAfter(int ms);
} // namespace apptest

namespace apptest {
// The folder of the built program and its libraries.
std::string BinFolder();
// Pumps events until done() holds or ms milliseconds pass; the last value of done().
bool WaitFor(const std::function<bool()> &done, int ms);

using testsupport::WhenModal;
} // namespace apptest
