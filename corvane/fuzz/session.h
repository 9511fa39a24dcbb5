#pragma once
// One input's session with the library over a far end of either line: the first byte of the input
// chooses what the library does (a login with the terminal or controller dialog, a text command or
// a binary read); the far end answers from the rest.
#include "corvane/tests/corvaneapi.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

namespace corvanefuzz {

// Closes whatever modal window the login put up once the far end has said all it has to say
// (or at the latest after a second), so that every input ends. The input owns the timer.
template <class FarEndType>
std::unique_ptr<QTimer> closeModalsLater(const FarEndType &farEnd)
{
    auto owned = std::make_unique<QTimer>();
    QTimer *timer = owned.get();
    auto deadline = std::make_shared<QDeadlineTimer>(1000);
    auto quiet = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, quiet, &farEnd] {
        *quiet = farEnd.exhausted() ? *quiet + 1 : 0;
        if (*quiet < 5 && !deadline->hasExpired())
            return;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        else
            timer->stop();
    });
    // The password dialog (object name "137") is answered with a password at once.
    auto *password = new QTimer(timer);
    QObject::connect(password, &QTimer::timeout, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("137"))
            return;
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("1026")))
            edit->setText(QStringLiteral("pw"));
        dialog->accept();
    });
    password->start(10);
    timer->start(20);
    return owned;
}

template <class FarEndType>
void runSession(const CorvaneApi &api, const FarEndType &farEnd, int mode)
{
    const std::string connection = farEnd.connection();
    if (api.Connect(7, connection.c_str()) != CORVANE_CONNECTED)
        return;
    ReplyWindow window;
    std::unique_ptr<QTimer> modalCloser;
    switch (mode % 4) {
    case 0:
    case 1:
        modalCloser = closeModalsLater(farEnd);
        api.StartLogin(window.handle(), 0, (mode % 4 == 1 ? LOGIN_TERMINAL : 0) | LOGIN_CLOSE_ON_SUCCESS);
        break;
    case 2:
        if (api.CICommand(window.handle(), 1, (mode & 0x80) ? "QM" : "L?", 40, nullptr) == CI_SENT)
            window.waitFor(1, 300);
        break;
    default: {
        const BYTE read[] = {'%', 'R', 0, 0, 16};
        if (api.CIBinaryCommand(window.handle(), 2, read, sizeof read, 40, nullptr, 0) == CI_SENT
            && window.waitFor(1, 300)) {
            BYTE buffer[CORVANE_BINARY_SIZE];
            int length = 0, address = 0;
            api.GetBinaryReceiveBuffer(7, buffer, &length, &address);
        }
        break;
    }
    }
    char text[CORVANE_LOGIN_RESULT_SIZE + 1];
    api.LoginResult(text);
    int version = 0;
    char field[300];
    api.RemoteKernelVersion(field, &version);
    api.RemoteKernelProject(field);
    api.RemoteKernelPlatform(field);
    api.RemoteCIState();
    api.Disconnect(7);
    pump(5);
}

} // namespace corvanefuzz
