/*
 * Plays the far end of a pseudo-terminal line and of three UDP ports on a single thread. start()
 * opens everything and launches run(), which sleeps in ppoll, passes incoming bytes and datagrams
 * on, and finishes a pass with flushDue(). Commands go to the personality, takeFault() tells how
 * the reply is to be spoiled, and schedule() queues the bytes with a due time instead of writing
 * them. The settings, the queue and the partial serial line are shared with calling threads under
 * m_mutex. That mutex is not recursive, so it must be released before calling another method that
 * locks it.
 */
#include "tests/simulator/terminalsimulator.h"

#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/simpersonality.h"
#include "tests/simulator/tftpserver.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace qzvsim {

namespace {

constexpr char kProbe = 0x14;
constexpr char kNoAnswer = 0x01;
const std::string kPrompt = "\r\n>\x11";

// Keeps the sender's raw sockaddr_in as bytes, so that it can wait in a Pending entry until
// flushDue() casts it back for sendto().
std::vector<std::uint8_t> toBytes(const sockaddr_in &a)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(&a);
    return {p, p + sizeof a};
}

int bindUdp(in_addr_t address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(std::uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        // close() may overwrite errno, and bindSockets() reads it afterwards to tell a taken
        // address from a final failure.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Termios speeds are codes such as B9600 that need not equal the number, hence the table. A speed
// missing from it gives 0.
int baudOf(speed_t speed)
{
    struct Entry
    {
        speed_t speed;
        int baud;
    };
    static const Entry table[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},   {B9600, 9600},
                                  {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
                                  {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const Entry &e : table) {
        if (e.speed == speed)
            return e.baud;
    }
    return 0;
}

// The length of a binary write or position frame ("%W", "%L", "%P") whose start is in line, so
// that its data bytes are taken as they come; 0 for a text command.
std::size_t binaryFrameLength(const std::string &line)
{
    if (line.size() < 2 || line[0] != '%')
        return 0;
    switch (line[1]) {
    case 'W':
        return 261;
    case 'P':
        return 5;
    // The third byte counts the data, so the length is known only once that byte is in: "%L" alone
    // asks for 3 bytes, and with a count byte of 4 the frame is 6 + 4 = 10 bytes long.
    case 'L':
        return line.size() < 3 ? 3 : 6 + static_cast<unsigned char>(line[2]);
    default:
        return 0;
    }
}

// Flips bits in every second byte, starting with the first, and keeps the length: "FE=1" has its
// 'F' and '=' changed while 'E' and '1' stay.
std::string garble(std::string s)
{
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = char(s[i] ^ 0x5A);
    return s;
}

} // namespace

TerminalSimulator::TerminalSimulator(std::shared_ptr<SimPersonality> personality,
                                     std::shared_ptr<SimFileSystem> files)
    : m_personality(std::move(personality)),
      m_tftp(std::make_unique<TftpServer>(files ? std::move(files) : std::make_shared<SimFileSystem>()))
{}

TerminalSimulator::~TerminalSimulator()
{
    stop();
}

std::string TerminalSimulator::serialConnection(int baud) const
{
    return m_ptyPath + " " + std::to_string(baud);
}

std::string TerminalSimulator::ipConnection() const
{
    return "TCPIP " + m_address;
}

bool TerminalSimulator::bindSockets(std::string *error)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> byte(0, 255);
    // Draws random 127.x.y.z addresses until one has all three ports free. Only EADDRINUSE leads
    // to another draw; a different error, such as a missing right to bind low ports, would repeat
    // on every address and ends the loop at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int x = byte(random), y = byte(random), z = byte(random);
        // Not 127.0.0.1, and neither a network nor a broadcast-looking host part.
        if ((x == 0 && y == 0 && z <= 1) || z == 0 || z == 255)
            continue;
        const in_addr_t address = htonl((127u << 24) | (unsigned(x) << 16) | (unsigned(y) << 8) | unsigned(z));
        m_ci = bindUdp(address, 991);
        if (m_ci < 0) {
            if (errno == EADDRINUSE)
                continue;
            break;
        }
        m_controller = bindUdp(address, 992);
        // The TFTP port is not tried when port 992 has failed, so errno still describes the first
        // failure when it is saved below.
        m_tftpSocket = m_controller >= 0 ? bindUdp(address, 69) : -1;
        if (m_controller < 0 || m_tftpSocket < 0) {
            const int e = errno;
            ::close(m_ci);
            if (m_controller >= 0)
                ::close(m_controller);
            // An attempt counts only as a whole: sockets already bound are closed and reset, so
            // that stop() does not close their numbers a second time.
            m_ci = m_controller = m_tftpSocket = -1;
            if (e == EADDRINUSE)
                continue;
            break;
        }
        m_address = std::to_string(127) + "." + std::to_string(x) + "." + std::to_string(y) + "." + std::to_string(z);
        return true;
    }
    if (error)
        *error = std::string("cannot bind UDP ports 991, 992 and 69 on loopback: ") + std::strerror(errno);
    return false;
}

bool TerminalSimulator::start(std::string *error)
{
    if (m_running)
        return true;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (error)
            *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_ptyPath = ::ptsname(m_master);
    // Holding the slave open keeps the line alive between the library's connections and lets the
    // simulator read the speed the library set.
    m_slave = ::open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        if (error)
            *error = "cannot open " + m_ptyPath;
        return false;
    }
    // Raw mode turns off the terminal's own echo and its translation of carriage return to
    // newline. Without it the simulator's output would come back as input and the '\r' that ends a
    // command would be altered.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (!bindSockets(error))
        return false;
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Set before the thread starts, because run() leaves its loop as soon as it finds the flag
    // false. The sockets and the wake descriptor must exist by then too.
    m_running = true;
    m_thread = std::thread(&TerminalSimulator::run, this);
    return true;
}

void TerminalSimulator::stop()
{
    if (m_running) {
        m_running = false;
        wake();
    }
    // Checked apart from m_running, since run() can also end by itself on a ppoll error. The join
    // comes before the closing because the thread uses these descriptors until it returns; setting
    // them to -1 makes a second stop() harmless.
    if (m_thread.joinable())
        m_thread.join();
    for (int *fd : {&m_master, &m_slave, &m_ci, &m_controller, &m_tftpSocket, &m_wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TerminalSimulator::wake()
{
    // Interrupts the ppoll in run(), so that a new due time or flag is noticed at once and not
    // after the sleep of up to 200 ms. Several calls before the thread wakes add up in the eventfd
    // and cost one pass.
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

std::int64_t TerminalSimulator::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalSimulator::setFault(Fault fault, int count)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultCount = count;
}

void TerminalSimulator::setReplyDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_delayMs = ms;
}

void TerminalSimulator::setSplitAnswers(int gapMs)
{
    std::lock_guard lock(m_mutex);
    m_splitGapMs = gapMs > 0 ? gapMs : 0;
}

void TerminalSimulator::sendAnswer(std::string bytes)
{
    int gap;
    {
        std::lock_guard lock(m_mutex);
        gap = m_splitGapMs;
    }
    if (gap <= 0 || bytes.size() < 2) {
        schedule(0, {}, std::move(bytes));
        return;
    }
    // Seven bytes go out as three and four. The gap is added on top of the reply delay, and on a
    // paced line the second half also waits until the first has left.
    const std::size_t half = bytes.size() / 2;
    schedule(0, {}, bytes.substr(0, half));
    schedule(0, {}, bytes.substr(half), gap);
}

void TerminalSimulator::setLinePace(int baud)
{
    std::lock_guard lock(m_mutex);
    m_paceBaud = baud > 0 ? baud : 0;
    // Times worked out at the old speed would otherwise hold back the first answer at the new one.
    m_lineInDoneUs = m_lineOutFreeUs = 0;
}

void TerminalSimulator::vanish()
{
    m_vanished = true;
    wake();
}

bool TerminalSimulator::hangUpOnce()
{
    std::lock_guard lock(m_mutex);
    if (m_slave < 0 || ::ioctl(m_slave, TIOCVHANGUP) != 0)
        return false;
    // Every descriptor of the line is hung up, the simulator's own as well: it opens the line
    // again to keep it alive.
    ::close(m_slave);
    m_slave = ::open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return m_slave >= 0;
}

int TerminalSimulator::slaveBaud() const
{
    std::lock_guard lock(m_mutex);
    termios t{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
        return 0;
    return baudOf(::cfgetospeed(&t));
}

void TerminalSimulator::sendSerial(const std::string &bytes)
{
    schedule(0, {}, bytes);
}

void TerminalSimulator::sendDatagram(const std::string &bytes)
{
    std::vector<std::uint8_t> to;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and used after it, because schedule() takes the same mutex. The
        // address stays empty until a datagram has come in on port 991, and nothing is sent before
        // that.
        to = m_lastCiClient;
    }
    if (!to.empty())
        schedule(1, to, bytes);
}

std::string TerminalSimulator::serialInput() const
{
    std::lock_guard lock(m_mutex);
    return m_serialInput;
}

bool TerminalSimulator::takeFault(Fault &fault)
{
    std::lock_guard lock(m_mutex);
    fault = m_fault;
    // With a count of 2 the first call leaves 1 and the second leaves 0 and clears the fault, yet
    // both report it, since the fault was copied out beforehand. Counts of zero or less never run
    // down, so the fault stays until it is changed.
    if (m_fault != Fault::None && m_faultCount > 0 && --m_faultCount == 0)
        m_fault = Fault::None;
    return fault != Fault::None;
}

void TerminalSimulator::schedule(int channel, const std::vector<std::uint8_t> &to, std::string bytes, int extraMs)
{
    {
        std::lock_guard lock(m_mutex);
        std::int64_t due = nowUs() + std::int64_t(m_delayMs + extraMs) * 1000;
        // Pacing concerns the serial line alone. A byte takes ten bits, so 96 bytes at 9600 baud
        // add 96 * 10,000,000 / 9600 = 100,000 microseconds to the latest of three times: the
        // requested one, the end of the input and the end of the previous output.
        if (channel == 0 && m_paceBaud > 0) {
            // Sent after the command has come in and the line is free, done with the last byte.
            due = std::max({due, m_lineInDoneUs, m_lineOutFreeUs})
                  + std::int64_t(bytes.size()) * 10'000'000 / m_paceBaud;
            m_lineOutFreeUs = due;
        }
        m_pending.push_back({due, channel, to, std::move(bytes)});
    }
    wake();
}

void TerminalSimulator::flushDue()
{
    // Due entries are moved out under the lock and written after it, so callers are not held up by
    // system calls. They leave in the order they were queued, which keeps "Executing" ahead of its
    // "ReturnCode: " when both are due.
    std::vector<Pending> due;
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t now = nowUs();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->dueUs <= now) {
                due.push_back(std::move(*it));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Pending &p : due) {
        // Answers queued before vanish() are dropped here once due, so nothing is sent late by a
        // far end that is gone.
        if (m_vanished)
            continue;
        if (p.channel == 0) {
            if (m_master >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(m_master, p.bytes.data(), p.bytes.size());
            }
            continue;
        }
        const int fd = p.channel == 1 ? m_ci : p.channel == 2 ? m_controller : m_tftpSocket;
        ::sendto(fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr *>(p.to.data()),
                 socklen_t(p.to.size()));
    }
}

void TerminalSimulator::run()
{
    char buffer[70000];
    while (m_running) {
        if (m_vanished && m_master >= 0) {
            // Hang up the line: the library's side sees the far end gone.
            ::close(m_master);
            m_master = -1;
        }
        // Sleeps until the earliest pending entry is due, at most 200 ms, and not at all when one
        // is overdue. With an entry due in 1,500 microseconds the timespec becomes 0 s and
        // 1,500,000 ns, a precision that poll() with its milliseconds could not give.
        std::int64_t timeoutUs = 200'000;
        {
            std::lock_guard lock(m_mutex);
            const std::int64_t now = nowUs();
            for (const Pending &p : m_pending)
                timeoutUs = std::min(timeoutUs, std::max<std::int64_t>(0, p.dueUs - now));
        }
        const timespec timeout{time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
        // After vanish() m_master is -1, and ppoll skips negative descriptors, so the slots keep
        // their places and channel n stays at index n + 1.
        pollfd fds[5] = {{m_wake, POLLIN, 0},
                         {m_master, short(m_master >= 0 ? POLLIN : 0), 0},
                         {m_ci, POLLIN, 0},
                         {m_controller, POLLIN, 0},
                         {m_tftpSocket, POLLIN, 0}};
        const int ready = ::ppoll(fds, 5, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        // Reading resets the eventfd counter to zero; left unread, it would make every following
        // ppoll return at once.
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(m_wake, &value, sizeof value);
        }
        if (m_master >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                onSerialBytes(buffer, std::size_t(n));
        }
        for (int channel = 1; channel <= 3; ++channel) {
            if (fds[channel + 1].revents & POLLIN)
                onDatagram(channel);
        }
        flushDue();
    }
}

void TerminalSimulator::onSerialBytes(const char *bytes, std::size_t count)
{
    {
        std::lock_guard lock(m_mutex);
        // Bounded: the log only serves tests that look at what arrived lately.
        if (m_serialInput.size() > 65536)
            m_serialInput.erase(0, m_serialInput.size() - 32768);
        // Logged before the checks for a vanished far end and a wrong speed, so serialInput() also
        // shows bytes that were never acted upon.
        m_serialInput.append(bytes, count);
        if (m_paceBaud > 0)
            m_lineInDoneUs = std::max(m_lineInDoneUs, nowUs()) + std::int64_t(count) * 10'000'000 / m_paceBaud;
    }
    if (m_vanished)
        return;
    // Bytes sent at another speed than the far end listens at arrive as noise and are lost.
    const int expected = m_personality->lineBaud();
    if (expected && slaveBaud() != expected) {
        std::lock_guard lock(m_mutex);
        m_line.clear();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        {
            std::lock_guard lock(m_mutex);
            // Inside a binary frame a data byte may equal the probe or a carriage return and must
            // not act as one. Once the frame has its full length, the next byte is treated
            // normally again, so a '\r' then hands the frame over as a command.
            const std::size_t frame = binaryFrameLength(m_line);
            if (frame && m_line.size() < frame) {
                m_line += c;
                continue;
            }
        }
        if (c == kProbe) {
            {
                std::lock_guard lock(m_mutex);
                m_line.clear();
            }
            // A probe drops a half-typed command and uses up one count of any fault, though only
            // Silent changes what happens: for the others the banner goes out intact.
            Fault fault;
            if (takeFault(fault) && fault == Fault::Silent)
                continue;
            schedule(0, {}, m_personality->banner() + kPrompt);
        } else if (c == kNoAnswer) {
            continue;
        } else if (c == '\r') {
            std::string command;
            {
                std::lock_guard lock(m_mutex);
                // The line is taken out and the lock released first, because answerSerial() locks
                // the mutex again through takeFault() and schedule().
                command.swap(m_line);
            }
            answerSerial(command);
        } else {
            std::lock_guard lock(m_mutex);
            // Characters beyond 8192 are dropped, which bounds the memory used when no carriage
            // return comes; the shortened command is still handled when one does.
            if (m_line.size() < 8192)
                m_line += c;
        }
    }
}

void TerminalSimulator::answerSerial(const std::string &command)
{
    // Runs before the fault is looked at, so the command is logged and takes effect even when its
    // answer is lost or damaged, as with a real line failure.
    SimReply reply = m_personality->handle(command);
    Fault fault;
    if (takeFault(fault)) {
        switch (fault) {
        case Fault::Silent:
            return;
        case Fault::BelError:
            reply = SimReply::error("fault");
            break;
        case Fault::Cut: {
            // For "FE" answered by "=1" the whole is "FE=1" and only "FE" is sent. No prompt
            // follows, so the other side has to run into its timeout.
            const std::string whole = command + reply.text;
            schedule(0, {}, whole.substr(0, whole.size() / 2));
            return;
        }
        case Fault::Garbled:
            // The prompt is left intact, so the reader finds the end of the answer and has to
            // notice the damage in the echo or text itself.
            schedule(0, {}, garble(command + reply.text) + kPrompt);
            return;
        case Fault::None:
            break;
        }
    }
    switch (reply.kind) {
    case SimReply::None:
        return;
    case SimReply::Text:
        sendAnswer(command + reply.text + kPrompt);
        return;
    case SimReply::Error:
        sendAnswer(command + "\x07" + reply.text + kPrompt);
        return;
    case SimReply::Binary:
        // A binary frame is the whole answer: its own "%R" or "%W" head stands where an echo
        // would be.
        sendAnswer(reply.text);
        return;
    }
}

void TerminalSimulator::onDatagram(int channel)
{
    const int fd = channel == 1 ? m_ci : channel == 2 ? m_controller : m_tftpSocket;
    char buffer[70000];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // The datagram is read even after vanish(); left in the socket, it would make ppoll return at
    // once on every pass.
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0 || m_vanished)
        return;
    const std::vector<std::uint8_t> to = toBytes(from);
    if (channel == 3) {
        // TFTP traffic bypasses takeFault(), so line faults do not touch transfers. Its own delay
        // is added to the one from setReplyDelay().
        const int delayMs = m_tftp->answerDelay();
        m_tftp->onDatagram(std::string(buffer, std::size_t(n)),
                           [this, to, delayMs](const std::string &d) { schedule(3, to, d, delayMs); });
        return;
    }
    if (channel == 1) {
        std::lock_guard lock(m_mutex);
        m_lastCiClient = to;
    }
    // A controller speaks on port 992; on 991 it only answers the probe.
    if (channel == 2 && !m_personality->isController())
        return;
    const std::string datagram(buffer, std::size_t(n));
    // The probe is handled ahead of the controller check further down, which is what lets a
    // controller answer it on port 991 as well.
    if (datagram.size() == 1 && datagram[0] == kProbe) {
        Fault fault;
        if (takeFault(fault) && fault == Fault::Silent)
            return;
        schedule(channel, to, m_personality->banner());
        return;
    }
    if (datagram.size() == 1 && datagram[0] == kNoAnswer)
        return;
    if (channel == 1 && m_personality->isController())
        return;
    answerDatagram(channel, datagram, to);
}

void TerminalSimulator::answerDatagram(int channel, const std::string &command, const std::vector<std::uint8_t> &to)
{
    SimReply reply = m_personality->handle(command);
    Fault fault;
    if (takeFault(fault)) {
        switch (fault) {
        case Fault::Silent:
            return;
        case Fault::BelError:
            reply = SimReply::error("fault");
            break;
        case Fault::Cut:
            // Only the text is halved here, because a datagram on port 991 carries no echo: "=123"
            // becomes "=1".
            reply.text = reply.text.substr(0, reply.text.size() / 2);
            break;
        case Fault::Garbled:
            reply.text = garble(reply.text);
            break;
        case Fault::None:
            break;
        }
    }
    if (reply.kind == SimReply::None)
        return;
    std::string answer = reply.kind == SimReply::Error ? "\x07" + reply.text : reply.text;
    // "FE" answered by "=1" is sent as FE, zero, =1, zero, six bytes in all. The zeros are built
    // with std::string(1, '\0') because a literal "\0" would append nothing.
    if (channel == 2) {
        // A controller's datagram holds the echo and the answer, each ended by a zero byte.
        schedule(2, to, command + std::string(1, '\0') + answer + std::string(1, '\0'));
        return;
    }
    if (reply.executing) {
        schedule(1, to, "Executing");
        schedule(1, to, "ReturnCode: " + answer);
        return;
    }
    schedule(1, to, answer);
}

} // namespace qzvsim
