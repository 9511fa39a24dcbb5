#pragma once
// A simulated QZV terminal or VJQ controller for tests and for trying the program by hand.
//
// It owns a pseudo-terminal pair (the slave's device path is accepted by the access library as a
// port name) and three UDP sockets on a loopback address of its own, 127.x.y.z (never
// 127.0.0.1), on the real ports 991, 992 and 69, so that simulators of parallel test processes
// never meet. One thread of its own serves everything; what is answered comes from the
// personality, how it is (mis)delivered from the fault settings.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzvsim {

class SimFileSystem;
class SimPersonality;
class TftpServer;

class TerminalSimulator
{
public:
    enum class Fault {
        None,
        Silent,   // no answer at all, also not to the probe
        BelError, // every answer is the far end's error (BEL)
        Cut,      // half the answer, no prompt
        Garbled,  // the echo and answer bytes are scrambled
    };

    // files: the file system the TFTP server serves (a controller shares its own); a new empty
    // one when not given.
    explicit TerminalSimulator(std::shared_ptr<SimPersonality> personality,
                               std::shared_ptr<SimFileSystem> files = {});
    ~TerminalSimulator();
    TerminalSimulator(const TerminalSimulator &) = delete;
    TerminalSimulator &operator=(const TerminalSimulator &) = delete;

    // Creates the pseudo-terminal and binds the sockets; false with a reason when that fails.
    bool start(std::string *error = nullptr);
    void stop();

    // The slave device of the pseudo-terminal ("/dev/pts/N").
    std::string ptyPath() const { return m_ptyPath; }
    // The loopback address the sockets are bound to.
    std::string address() const { return m_address; }
    std::string serialConnection(int baud) const;
    std::string ipConnection() const;

    SimPersonality &personality() { return *m_personality; }
    TftpServer &tftp() { return *m_tftp; }

    // The fault applies to the next count answers (-1: until changed).
    void setFault(Fault fault, int count = -1);
    // Every answer goes out this much later.
    void setReplyDelay(int ms);
    // Every answer on the line goes out in two halves, the second gapMs after the first (0: whole).
    void setSplitAnswers(int gapMs);
    // The line carries 10 bits per byte at this speed both ways (0: as fast as the pseudo-terminal
    // goes): an answer arrives when its last byte would on a real line, so that a time measured
    // at "115200" is one at 115200 baud.
    void setLinePace(int baud);
    // The far end disappears: the line is hung up and the sockets stop answering.
    void vanish();
    // The line hangs up once, as a cable pulled and plugged in again: the library's side of it
    // sees the hang-up and may open the line again. False when the system does not let the
    // simulator hang up a terminal line (it needs the right to administer the system).
    bool hangUpOnce();

    // The speed the library has set on the line (read from the slave's settings).
    int slaveBaud() const;
    // Unsolicited bytes on the line, and a datagram to whoever last spoke to port 991.
    void sendSerial(const std::string &bytes);
    void sendDatagram(const std::string &bytes);

    // Bytes received on the line (all of them, probes included).
    std::string serialInput() const;

private:
    struct Pending
    {
        std::int64_t dueUs;
        int channel; // 0 line, 1 CI socket, 2 controller socket, 3 TFTP socket
        std::vector<std::uint8_t> to; // a sockaddr_in for the sockets
        std::string bytes;
    };

    void run();
    bool bindSockets(std::string *error);
    void onSerialBytes(const char *bytes, std::size_t count);
    void onDatagram(int channel);
    void answerSerial(const std::string &command);
    void answerDatagram(int channel, const std::string &command, const std::vector<std::uint8_t> &from);
    bool takeFault(Fault &fault);
    void schedule(int channel, const std::vector<std::uint8_t> &to, std::string bytes, int extraMs = 0);
    // An answer on the line, whole or in halves.
    void sendAnswer(std::string bytes);
    void flushDue();
    void wake();
    static std::int64_t nowUs();

    std::shared_ptr<SimPersonality> m_personality;
    std::unique_ptr<TftpServer> m_tftp;
    std::string m_ptyPath;
    std::string m_address;
    int m_master = -1;
    int m_slave = -1;
    int m_ci = -1;
    int m_controller = -1;
    int m_tftpSocket = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_vanished{false};

    mutable std::mutex m_mutex;
    Fault m_fault = Fault::None;
    int m_faultCount = -1;
    int m_delayMs = 0;
    int m_splitGapMs = 0;
    int m_paceBaud = 0;
    std::int64_t m_lineInDoneUs = 0;  // the bytes received so far have arrived at a paced speed
    std::int64_t m_lineOutFreeUs = 0; // the line is free for the next answer
    std::string m_line;
    std::string m_serialInput;
    std::vector<std::uint8_t> m_lastCiClient;
    std::vector<Pending> m_pending;
};

} // namespace qzvsim
