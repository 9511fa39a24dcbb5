// QZV-VKW: configuration and online tool of the QZV valve terminal.

#include "app/application.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QZV-VKW"));
    std::vector<std::string> args;
    // QApplication has already removed the options it handles itself, so those do not reach
    // InitInstance.
    for (const QString &arg : QCoreApplication::arguments())
        args.push_back(arg.toLocal8Bit().toStdString());
    CJQXApp *app = GetApp();
    // A false result skips both the event loop and ExitInstance; the exit code then comes from the
    // application object.
    if (!app->InitInstance(args))
        return app->GetExitCode();
    const int result = QApplication::exec();
    app->ExitInstance();
    return result;
}
