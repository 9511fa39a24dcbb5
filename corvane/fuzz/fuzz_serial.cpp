// The serial line's bytes into the command engine: a far end on a pseudo-terminal answers each
// burst of bytes the library writes with the next piece of the fuzz input (a 16-bit
// little-endian length, then that many bytes: banners, echoes, replies, prompts, binary frames or
// noise). The first byte chooses what the library does (see session.h).
#include "corvane/fuzz/farend.h"
#include "corvane/fuzz/session.h"

#include <QSocketNotifier>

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

    void setScript(const uint8_t *data, size_t size) { m_script.set(data, size); }
    bool exhausted() const { return m_script.exhausted(); }

private:
    void answer()
    {
        char buffer[4096];
        bool heard = false;
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            heard = true;
        const std::string *piece = heard ? m_script.next() : nullptr;
        if (!piece)
            return;
        for (size_t done = 0; done < piece->size();) {
            const ssize_t n = ::write(m_master, piece->data() + done, piece->size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }

    int m_master = -1;
    std::string m_slave;
    std::unique_ptr<QSocketNotifier> m_notifier;
    corvanefuzz::Script m_script;
};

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
    static SerialFarEnd farEnd;
    farEnd.setScript(data + 1, size - 1);
    corvanefuzz::runSession(corvane(), farEnd, data[0]);
    return 0;
}
