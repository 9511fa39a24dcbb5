#include "tests/simulator/vjqcontrollerpersonality.h"

#include "tests/simulator/simfilesystem.h"

#include <cstdio>
#include <cstdlib>

namespace qzvsim {

namespace {

std::string hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

VjqControllerPersonality::VjqControllerPersonality(std::shared_ptr<SimFileSystem> files) : m_files(std::move(files))
{
    addCommand("x", [](const std::string &c) { return c == "x" ? SimReply::none() : SimReply::error(); });
    addCommand("MV=", [this](const std::string &c) {
        int baud = std::atoi(c.c_str() + 3);
        if (baud == 56000)
            baud = 57600;
        // The controller switches at once; its answer would go out at the new speed and is lost.
        setLineBaud(baud);
        return SimReply::none();
    });
    addCommand("L?", [this](const std::string &) { return loginQuery(); });
    addCommand("LX", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        ++m_state.passwordAttempts;
        m_state.passwordGiven = !m_state.password.empty() && c.substr(2) == m_state.password;
        return SimReply::ok();
    });
    addCommand("LB", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        return SimReply::ok("=" + std::to_string(m_state.buildDate));
    });
    addCommand("!49", [this](const std::string &c) {
        std::shared_ptr<SimPersonality> terminal;
        {
            std::lock_guard lock(m_mutex);
            terminal = m_terminal;
        }
        return terminal ? terminal->handle(c.substr(3)) : SimReply::error("no terminal");
    });
    addCommand("FO", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        m_state.openFile = c.substr(2);
        m_state.position = 0;
        m_state.freshOpen = true;
        return SimReply::ok();
    });
    addCommand("FXR", [this](const std::string &) { return readHex(); });
    addCommand("FXS", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        m_state.position = std::size_t(std::strtoul(c.c_str() + 3, nullptr, 10));
        return SimReply::ok();
    });
    addCommand("FXW", [this](const std::string &c) { return writeHex(c.substr(3)); });
    addCommand("%R", [this](const std::string &) { return readBinary(); });
}

std::string VjqControllerPersonality::banner() const
{
    std::lock_guard lock(m_mutex);
    return m_state.banner;
}

VjqControllerState VjqControllerPersonality::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void VjqControllerPersonality::setTerminal(std::shared_ptr<SimPersonality> terminal)
{
    std::lock_guard lock(m_mutex);
    m_terminal = std::move(terminal);
}

unsigned char VjqControllerPersonality::checksum(const std::string &text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<unsigned char>(sum);
}

std::string VjqControllerPersonality::binaryFrame(unsigned address, const std::string &data)
{
    std::string frame;
    if (data.size() == 256) {
        frame = std::string("%W") + char(address & 0xFF) + char((address >> 8) & 0xFF) + data;
    } else {
        frame = std::string("%R") + char(data.size()) + char(address & 0xFF) + char((address >> 8) & 0xFF) + data;
    }
    frame += char(checksum(frame));
    frame += '\x11';
    return frame;
}

SimReply VjqControllerPersonality::loginQuery()
{
    std::lock_guard lock(m_mutex);
    unsigned flags = m_state.flags;
    if (m_state.password.empty() || m_state.passwordGiven)
        flags |= 0x10;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", flags);
    return SimReply::ok(m_state.platform + ",$" + hex + "," + m_state.project + "," + m_state.runFile + ",");
}

SimReply VjqControllerPersonality::readHex()
{
    std::lock_guard lock(m_mutex);
    const auto content = m_files->get(m_state.openFile);
    if (!content)
        return SimReply::error("no file");
    const std::string block =
        m_state.position < content->size() ? content->substr(m_state.position, std::size_t(m_state.hexBlock)) : "";
    m_state.position += block.size();
    std::string digits;
    for (char c : block)
        digits += hex2(static_cast<unsigned char>(c));
    return SimReply::ok(digits + hex2(checksum(digits)));
}

SimReply VjqControllerPersonality::readBinary()
{
    std::lock_guard lock(m_mutex);
    const auto content = m_files->get(m_state.openFile);
    if (!content)
        return SimReply::error("no file");
    const std::string block = m_state.position < content->size() ? content->substr(m_state.position, 256) : "";
    const unsigned address = unsigned(m_state.position / 256);
    m_state.position += block.size();
    return SimReply::binary(binaryFrame(address, block));
}

SimReply VjqControllerPersonality::writeHex(const std::string &payload)
{
    std::lock_guard lock(m_mutex);
    if (payload.size() < 2 || payload.size() % 2 != 0)
        return SimReply::error("bad block");
    const std::string digits = payload.substr(0, payload.size() - 2);
    const int hi = hexValue(payload[payload.size() - 2]);
    const int lo = hexValue(payload[payload.size() - 1]);
    if (hi < 0 || lo < 0 || unsigned(hi * 16 + lo) != checksum(digits))
        return SimReply::error("bad check");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int a = hexValue(digits[i]);
        const int b = hexValue(digits[i + 1]);
        if (a < 0 || b < 0)
            return SimReply::error("bad digit");
        bytes += char(a * 16 + b);
    }
    std::string content = m_state.freshOpen ? std::string() : m_files->get(m_state.openFile).value_or("");
    m_state.freshOpen = false;
    if (content.size() < m_state.position + bytes.size())
        content.resize(m_state.position + bytes.size());
    content.replace(m_state.position, bytes.size(), bytes);
    m_state.position += bytes.size();
    m_files->put(m_state.openFile, content);
    return SimReply::ok();
}

} // namespace qzvsim
