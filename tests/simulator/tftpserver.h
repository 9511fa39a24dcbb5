#pragma once
// A TFTP server (RFC 1350, octet mode) for the simulator's port 69. Unlike a standard server it
// answers from port 69 itself, as the controllers do. One transfer at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qzvsim {

class SimFileSystem;

class TftpServer
{
public:
    using Send = std::function<void(const std::string &datagram)>;

    explicit TftpServer(std::shared_ptr<SimFileSystem> files);

    SimFileSystem &files() { return *m_files; }
    std::shared_ptr<SimFileSystem> sharedFiles() { return m_files; }
    // The next count datagrams that arrive are dropped as if lost on the way.
    void loseIncoming(int count);
    // The next count datagrams the server sends are lost.
    void loseOutgoing(int count);
    // Before each of the next count datagrams it sends, the previous one arrives again, late.
    void sendLateDuplicates(int count);
    // Every request is answered with this error packet (code, text); code 0 with an empty text
    // turns it off.
    void refuseWith(int code, const std::string &text);
    int datagramsReceived() const;
    // A slow far end: every datagram the server sends goes out this much later (0: at once).
    void setAnswerDelay(int ms);
    int answerDelay() const;

    void onDatagram(const std::string &datagram, const Send &send);

private:
    void sendData(const Send &send);
    void transmit(const std::string &datagram, const Send &send);

    std::shared_ptr<SimFileSystem> m_files;
    mutable std::mutex m_mutex;
    int m_loseIncoming = 0;
    int m_loseOutgoing = 0;
    int m_refuseCode = 0;
    std::string m_refuseText;
    int m_received = 0;
    int m_lateDuplicates = 0;
    int m_answerDelayMs = 0;

    enum class Mode { Idle, Reading, Writing } m_mode = Mode::Idle;
    std::string m_name;
    std::string m_content;
    unsigned m_block = 0;
    std::string m_last;
};

} // namespace qzvsim
