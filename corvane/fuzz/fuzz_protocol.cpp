// Corvane's protocol replies and its login as they come from a far end over UDP. The first byte
// chooses what the library does: a login (terminal or controller dialog), a text command or a
// binary read; the rest is the far end's script of datagrams (see farend.h).
#include "corvane/fuzz/farend.h"

#include "platform/atoms.h"
#include "platform/messages.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Closes whatever modal window the login put up once the far end has said all it has to say
// (or at the latest after a second), so that every input ends. The input owns the timer.
std::unique_ptr<QTimer> closeModalsLater(const corvanefuzz::FarEnd &farEnd)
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    corvanefuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const CorvaneApi &api = corvane();
    static corvanefuzz::FarEnd farEnd({991, 992});
    farEnd.setScript(data + 1, size - 1);
    const int mode = data[0];
    const std::string connection = farEnd.connection();
    if (api.Connect(7, connection.c_str()) != CORVANE_CONNECTED)
        return 0;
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
    return 0;
}
