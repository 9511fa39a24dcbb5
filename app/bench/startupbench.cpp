// Start-up benchmark: the program's start-up on the shipped catalogue, ending when the main window
// is first shown. Prints the wall-clock time of that moment (ns since 1970) for startup.sh.

#include "app/application.h"
#include "terminal/editor/qzvchildframe.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    std::vector<std::string> args;
    for (const QString &arg : QCoreApplication::arguments())
        args.push_back(arg.toLocal8Bit().toStdString());
    if (!GetApp()->InitInstance(args))
        return 1;
    // The first event-loop turn in which the main window is exposed.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWindow *window = GetApp()->GetMainWnd()->windowHandle();
        if (window && window->isExposed()) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            QCoreApplication::quit();
        }
    });
    poll.start(0);
    QApplication::exec();
    GetApp()->ExitInstance();
    return 0;
}
