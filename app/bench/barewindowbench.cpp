// The yardstick for the start-up benchmark: a bare Qt Widgets program (a main window with a menu
// and a toolbar) started and closed the way startupbench is, ending when its window is first
// exposed. Prints the wall-clock time of that moment (ns since 1970), as startupbench does.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QMainWindow window;
    for (const char *title : {"&File", "&Edit", "&View", "&Help"}) {
        QMenu *menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("&Open"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("E&xit"));
    }
    QToolBar *toolBar = window.addToolBar(QStringLiteral("Standard"));
    for (const char *title : {"New", "Open", "Save", "Print"})
        toolBar->addAction(QString::fromLatin1(title));
    window.resize(1024, 700);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWindow *handle = window.windowHandle();
        if (handle && handle->isExposed()) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            QCoreApplication::quit();
        }
    });
    poll.start(0);
    return QApplication::exec();
}
