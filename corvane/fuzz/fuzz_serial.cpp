// The serial line's bytes into the command engine: a far end on a pseudo-terminal answers each
// burst of bytes the library writes with the next piece of the fuzz input (a 16-bit
// little-endian length, then that many bytes: banners, echoes, replies, prompts, binary frames or
// noise). The first byte chooses what the library does: a login, a text command or a binary read.
#include "corvane/fuzz/farend.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

namespace {

class SerialFarEnd
{
public:
    SerialFarEnd()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            qFatal("cannot open a pseudo-terminal");
        m_slave = ::ptsname(m_master);
        // Raw both ways: the bytes pass as they are.
        const int slave = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (slave >= 0 && ::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        if (slave >= 0)
            ::close(slave);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { answer(); });
    }
    ~SerialFarEnd()
    {
        m_notifier.reset();
        ::close(m_master);
    }
    SerialFarEnd(const SerialFarEnd &) = delete;
    SerialFarEnd &operator=(const SerialFarEnd &) = delete;

    std::string connection() const { return m_slave + " 9600"; }

    void setScript(const uint8_t *data, size_t size)
    {
        m_pieces.clear();
        m_next = 0;
        for (size_t pos = 0; pos < size;) {
            size_t length = data[pos++];
            if (pos < size)
                length |= size_t(data[pos++]) << 8;
            const size_t take = length < size - pos ? length : size - pos;
            m_pieces.emplace_back(reinterpret_cast<const char *>(data + pos), take);
            pos += take;
        }
    }
    bool exhausted() const { return m_next >= m_pieces.size(); }

private:
    void answer()
    {
        char buffer[4096];
        bool heard = false;
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            heard = true;
        if (!heard || m_next >= m_pieces.size())
            return;
        const std::string &piece = m_pieces[m_next++];
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = ::write(m_master, piece.data() + done, piece.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }

    int m_master = -1;
    std::string m_slave;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::string> m_pieces;
    std::size_t m_next = 0;
};

// Closes whatever modal window the login put up once the far end is done (at the latest after a
// second), so that every input ends.
void closeModalsLater(const SerialFarEnd &farEnd)
{
    auto *timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(1000);
    auto quiet = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, quiet, &farEnd] {
        *quiet = farEnd.exhausted() ? *quiet + 1 : 0;
        if (*quiet < 5 && !deadline->hasExpired())
            return;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        else
            timer->deleteLater();
    });
    timer->start(20);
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
    static SerialFarEnd farEnd;
    farEnd.setScript(data + 1, size - 1);
    const int mode = data[0];
    const std::string connection = farEnd.connection();
    if (api.Connect(7, connection.c_str()) != CORVANE_CONNECTED)
        return 0;
    ReplyWindow window;
    switch (mode % 3) {
    case 0:
        closeModalsLater(farEnd);
        api.StartLogin(window.handle(), 0, ((mode & 0x80) ? LOGIN_TERMINAL : 0) | LOGIN_CLOSE_ON_SUCCESS);
        break;
    case 1:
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
