// GoogleTest main for tests that need a Qt event loop or widgets (run with QT_QPA_PLATFORM=offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Where the sources (catalogue, fixtures) and the built program folder lie, unless the caller
    // points the tests elsewhere.
    if (qEnvironmentVariableIsEmpty("QZV_SOURCE_DIR"))
        qputenv("QZV_SOURCE_DIR", QZV_TEST_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("QZV_BIN_DIR"))
        qputenv("QZV_BIN_DIR", QZV_TEST_BIN_DIR);
    // Each test process keeps its user settings in a file of its own, never in the user's real
    // profile, and tests running side by side do not see each other's settings.
    QString profile;
    if (qEnvironmentVariableIsEmpty("QZV_PROFILE")) {
        profile = QDir::tempPath() + QStringLiteral("/qzv-test-profile-%1.ini").arg(QCoreApplication::applicationPid());
        QFile::remove(profile);
        qputenv("QZV_PROFILE", profile.toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!profile.isEmpty())
        QFile::remove(profile);
    return result;
}
