/*
 * Runs one TFTP transfer at a time over a SimFileSystem. Datagrams enter through onDatagram, which
 * holds the mutex from start to end and answers through the caller's send function. A read or
 * write request picks the mode and resets the block number; data and acknowledgements then move
 * that number on. Answers that belong to a transfer pass through transmit, which keeps the newest
 * one in m_last for repeating and applies the simulated losses and late copies. Error packets go
 * straight to send.
 */
#include "tests/simulator/tftpserver.h"

#include "tests/simulator/simfilesystem.h"

namespace qzvsim {

namespace {

enum Opcode { kRead = 1, kWrite = 2, kData = 3, kAck = 4, kError = 5 };
constexpr std::size_t kBlockSize = 512;

// Big-endian, as TFTP sends its words. The caller makes sure that at + 1 lies inside the datagram.
unsigned word(const std::string &d, std::size_t at)
{
    return (unsigned(static_cast<unsigned char>(d[at])) << 8) | static_cast<unsigned char>(d[at + 1]);
}

// The number is the block for data and acknowledgements and the code for errors: header(3, 258)
// gives the bytes 0, 3, 1, 2.
std::string header(unsigned opcode, unsigned number)
{
    std::string h(4, '\0');
    h[0] = char(opcode >> 8);
    h[1] = char(opcode);
    h[2] = char((number >> 8) & 0xFF);
    h[3] = char(number & 0xFF);
    return h;
}

std::string errorPacket(int code, const std::string &text)
{
    return header(kError, unsigned(code)) + text + std::string(1, '\0');
}

} // namespace

TftpServer::TftpServer(std::shared_ptr<SimFileSystem> files) : m_files(std::move(files)) {}

void TftpServer::loseIncoming(int count)
{
    std::lock_guard lock(m_mutex);
    m_loseIncoming = count;
}

void TftpServer::loseOutgoing(int count)
{
    std::lock_guard lock(m_mutex);
    m_loseOutgoing = count;
}

void TftpServer::refuseWith(int code, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_refuseCode = code;
    m_refuseText = text;
}

void TftpServer::sendLateDuplicates(int count)
{
    std::lock_guard lock(m_mutex);
    m_lateDuplicates = count;
}

void TftpServer::setAnswerDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_answerDelayMs = ms;
}

int TftpServer::answerDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_answerDelayMs;
}

int TftpServer::datagramsReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// The caller holds m_mutex. With one late duplicate pending, sending block 3 puts block 2 on the
// line first.
void TftpServer::transmit(const std::string &datagram, const Send &send)
{
    // A late copy of the datagram before this one arrives first.
    if (m_lateDuplicates > 0 && !m_last.empty()) {
        --m_lateDuplicates;
        send(m_last);
    }
    // Stored before the loss check, so that a datagram lost here can still be repeated when the
    // client asks again.
    m_last = datagram;
    if (m_loseOutgoing > 0) {
        --m_loseOutgoing;
        return;
    }
    send(datagram);
}

void TftpServer::sendData(const Send &send)
{
    // Blocks count from 1. For 1024 bytes block 3 would start at 1024, so it goes out empty and
    // ends the transfer.
    const std::size_t from = std::size_t(m_block - 1) * kBlockSize;
    const std::string chunk = from < m_content.size() ? m_content.substr(from, kBlockSize) : std::string();
    transmit(header(kData, m_block) + chunk, send);
}

void TftpServer::onDatagram(const std::string &d, const Send &send)
{
    std::lock_guard lock(m_mutex);
    // Dropped datagrams count too.
    ++m_received;
    if (m_loseIncoming > 0) {
        --m_loseIncoming;
        return;
    }
    if (d.size() < 4)
        return;
    const unsigned opcode = word(d, 0);
    if (opcode == kRead || opcode == kWrite) {
        if (m_refuseCode || !m_refuseText.empty()) {
            send(errorPacket(m_refuseCode, m_refuseText));
            return;
        }
        // A repeated request for the transfer under way gets the last answer again.
        const std::string name = d.substr(2, d.find('\0', 2) - 2);
        // The limit on m_block keeps this to the start of a transfer; later on, a request for the
        // same name begins it anew.
        if (m_mode != Mode::Idle && name == m_name && m_block <= 1) {
            send(m_last);
            return;
        }
        m_name = name;
        if (opcode == kRead) {
            auto content = m_files->get(m_name);
            if (!content) {
                m_mode = Mode::Idle;
                send(errorPacket(1, "File not found"));
                return;
            }
            m_mode = Mode::Reading;
            m_content = *content;
            m_block = 1;
            sendData(send);
        } else {
            if (!m_files->canCreate(m_name) && !m_files->exists(m_name)) {
                m_mode = Mode::Idle;
                send(errorPacket(2, "Path not found"));
                return;
            }
            m_mode = Mode::Writing;
            m_content.clear();
            // Acknowledging block 0 accepts the request, and the first data block expected is 1.
            m_block = 0;
            transmit(header(kAck, 0), send);
        }
        return;
    }
    const unsigned block = word(d, 2);
    if (opcode == kAck && m_mode == Mode::Reading) {
        if (block != m_block) {
            send(m_last);
            return;
        }
        // With 600 bytes, 1 * 512 is not above 600, so block 2 follows; 2 * 512 is, so its
        // acknowledgement ends the transfer.
        if (std::size_t(m_block) * kBlockSize > m_content.size()) {
            m_mode = Mode::Idle; // the short block was acknowledged
            return;
        }
        ++m_block;
        sendData(send);
    } else if (opcode == kData && m_mode == Mode::Writing) {
        // A repeated block is not appended twice, but is still acknowledged below.
        if (block == m_block + 1) {
            m_content += d.substr(4);
            m_block = block;
            if (d.size() - 4 < kBlockSize) {
                // m_block stays at the final block, so that the Idle branch below can recognise
                // its repetition.
                m_mode = Mode::Idle;
                // The old file goes first, so that on flash its room stays used.
                const auto old = m_files->get(m_name);
                const std::int64_t room = m_files->freeSpace(SimFileSystem::driveOf(m_name))
                                          + (old && !m_files->isFlash() ? std::int64_t(old->size()) : 0);
                // Checked before the removal, so that a refused upload leaves the old file in
                // place.
                if (std::int64_t(m_content.size()) > room) {
                    send(errorPacket(3, "Disk full or allocation exceeded"));
                    return;
                }
                m_files->remove(m_name);
                m_files->store(m_name, m_content);
            }
        }
        transmit(header(kAck, m_block), send);
    } else if (opcode == kData && m_mode == Mode::Idle && block == m_block) {
        send(m_last); // the acknowledgement of the last block was lost
    }
}

} // namespace qzvsim
