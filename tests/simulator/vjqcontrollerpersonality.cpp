/*
 * Answers the simulated controller's commands: login, file access, directories, program control
 * and project loading. The constructor registers a handler for each command prefix, and a handler
 * gets the whole command, prefix included, so it cuts that off itself. What lasts between commands
 * sits in m_state under m_mutex, while file contents live in the shared SimFileSystem. File
 * transfer depends on order: "FO" names the file and resets the position, the reads and writes
 * work from that position and move it on, and "FC" forgets the file.
 */
#include "tests/simulator/vjqcontrollerpersonality.h"

#include "tests/simulator/simfilesystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qzvsim {

namespace {

// The mask keeps the result at two digits, which is what the three-byte buffer has room for.
std::string hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Accepts upper case only, the form hex2 produces; -1 marks any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}


bool sameNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Numbers carry no leading zeros: 9:07:05 comes out as 9:7:5.
std::string fileInfo(std::size_t size, const SimTime &t)
{
    char text[80];
    std::snprintf(text, sizeof text, "=%zu,%d.%d.%d,%d:%d:%d", size, t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return text;
}

// The answer to a binary write or position: one byte and the end mark, no echo.
SimReply binaryAnswer(bool good)
{
    // "!" accepts and "?" refuses; the 0x11 behind it is the same end mark that binaryFrame
    // appends.
    return SimReply::binary(std::string(good ? "!" : "?") + '\x11');
}

} // namespace

// A null file system is replaced by a new one, so m_files can be used without a check. The
// handlers capture this and must not outlive the object.
VjqControllerPersonality::VjqControllerPersonality(std::shared_ptr<SimFileSystem> files)
    : m_files(files ? std::move(files) : std::make_shared<SimFileSystem>())
{
    addCommand("x", [](const std::string &c) { return c == "x" ? SimReply::none() : SimReply::error(); });
    addDebugCommands();
    addCommand("MV=", [this](const std::string &c) {
        int baud = std::atoi(c.c_str() + 3);
        // A request for 56000 runs the line at 57600.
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
        // A wrong password is answered with ok as well; the difference shows only in the flags of
        // "L?". It also takes back access that an earlier right one gave.
        m_state.passwordGiven = !m_state.password.empty() && c.substr(2) == m_state.password;
        return SimReply::ok();
    });
    addCommand("LB", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        return SimReply::ok("=" + std::to_string(m_state.buildDate));
    });
    addCommand("!49", [this](const std::string &c) {
        // The pointer is copied under the lock and used after it, so the terminal's handler runs
        // without m_mutex held here, and the copy keeps the terminal alive if setTerminal replaces
        // it meanwhile.
        std::shared_ptr<SimPersonality> terminal;
        {
            std::lock_guard lock(m_mutex);
            terminal = m_terminal;
        }
        return terminal ? terminal->handle(c.substr(3)) : SimReply::error("no terminal");
    });
    addCommand("FO", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        // Opening creates nothing. It only checks that the file exists or could be created;
        // freshOpen then makes the first write replace the old content, while reads leave it
        // alone.
        if (!m_files->exists(c.substr(2)) && !m_files->canCreate(c.substr(2)))
            return SimReply::error("path not found");
        m_state.openFile = c.substr(2);
        m_state.position = 0;
        m_state.freshOpen = true;
        return SimReply::ok();
    });
    addCommand("FXR", [this](const std::string &) { return readHex(); });
    addCommand("FXS", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        // Any position is accepted, even behind the end of the file: a read there gives an empty
        // block and a write fills the gap. Text that is no number gives 0.
        m_state.position = std::size_t(std::strtoul(c.c_str() + 3, nullptr, 10));
        return SimReply::ok("=" + std::to_string(m_state.position));
    });
    addCommand("FXW", [this](const std::string &c) { return writeHex(c.substr(3)); });
    addCommand("%R", [this](const std::string &) { return readBinary(); });
    addCommand("%W", [this](const std::string &c) { return writeBinary(c); });
    addCommand("%L", [this](const std::string &c) { return writeBinary(c); });
    addCommand("%P", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        // Two command characters, two block bytes and a check byte over those four.
        if (c.size() != 5 || static_cast<unsigned char>(c[4]) != checksum(c.substr(0, 4)))
            return binaryAnswer(false);
        // The block number comes low byte first and counts 256-byte units: bytes 2 and 1 mean
        // block 258, position 66048.
        m_state.position = (std::size_t(static_cast<unsigned char>(c[2])) | (std::size_t(static_cast<unsigned char>(c[3])) << 8)) * 256;
        return binaryAnswer(true);
    });
    addCommand("FC", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        // A simulated failure leaves the file open, so the caller can send "FC" again; each
        // failure uses up one of the count.
        if (m_state.failClose > 0) {
            --m_state.failClose;
            return SimReply::error("close failed");
        }
        if (m_state.openFile.empty())
            return SimReply::error("no file open");
        m_state.openFile.clear();
        return SimReply::ok();
    });
    addCommand("FT", [this](const std::string &c) { return fileTime(c.substr(2)); });
    // A directory counts as existing too.
    addCommand("FE", [this](const std::string &c) {
        const std::string name = c.substr(2);
        return SimReply::ok(m_files->exists(name) || m_files->isDirectory(name) ? "=1" : "=0");
    });
    addCommand("FD", [this](const std::string &c) {
        if (!m_files->exists(c.substr(2)))
            return SimReply::error("file not found");
        m_files->remove(c.substr(2));
        return SimReply::ok();
    });
    addCommand("FS", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        return SimReply::ok("=" + std::to_string(m_files->freeSpace(SimFileSystem::driveOf(m_state.volume))));
    });
    addCommand("FVG", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        return SimReply::ok("=" + m_state.volume);
    });
    addCommand("FVC", [this](const std::string &c) {
        const std::string path = c.substr(3);
        // Needs a drive with its colon and an existing directory; otherwise the current volume
        // stays as it was.
        if (path.size() < 2 || path[1] != ':' || !m_files->isDirectory(path))
            return SimReply::error("path not found");
        std::lock_guard lock(m_mutex);
        m_state.volume = path;
        return SimReply::ok();
    });
    addCommand("FP", [this](const std::string &) { return SimReply::ok(m_files->drives()); });
    addCommand("FVM", [this](const std::string &c) {
        return m_files->makeDirectory(c.substr(3)) ? SimReply::ok() : SimReply::error("cannot make directory");
    });
    addCommand("FVR", [this](const std::string &c) {
        return m_files->removeDirectory(c.substr(3)) ? SimReply::ok() : SimReply::error("cannot remove directory");
    });
    addCommand("FVF", [this](const std::string &c) {
        // "FVF" path "\*.*" blank "$" attributes; bit 4 of the attributes asks for directories.
        std::string argument = c.substr(3);
        unsigned attributes = 0;
        // For "A:\DATA\*.* $10" the attributes become 0x10 and the argument shrinks to
        // "A:\DATA\*.*".
        const auto dollar = argument.rfind(" $");
        if (dollar != std::string::npos) {
            attributes = unsigned(std::strtoul(argument.c_str() + dollar + 2, nullptr, 16));
            argument.erase(dollar);
        }
        // The pattern behind the last backslash is dropped, leaving "A:\DATA" as the folder to
        // list.
        const auto slash = argument.rfind('\\');
        const std::string folder = slash == std::string::npos ? std::string() : argument.substr(0, slash);
        const auto names = m_files->list(folder, (attributes & 0x10) != 0);
        std::lock_guard lock(m_mutex);
        // A folder that cannot be listed becomes an empty listing, so the first answer is already
        // "no more files".
        m_state.listing = names.value_or(std::vector<std::string>{});
        m_state.listed = 0;
        return listNext();
    });
    addCommand("FVN", [this](const std::string &) { return listNext(); });
    addCommand("L_FLASH", [this](const std::string &) { return SimReply::ok(m_files->isFlash() ? "=1" : "=0"); });
    addCommand("LE", [this](const std::string &c) { return runProgram(c.substr(2)); });
    // The exact comparison keeps a longer command that ends up here from stopping the programs.
    addCommand("S", [this](const std::string &c) {
        if (c != "S")
            return SimReply::error("unknown command");
        std::lock_guard lock(m_mutex);
        m_state.programsRunning = false;
        return SimReply::ok();
    });
    // Forgets the loaded project but deletes no files. "R" is refused afterwards until a run file
    // is loaded again.
    addCommand("Y!", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        m_state.programsRunning = false;
        m_state.project.clear();
        m_state.runFile.clear();
        m_state.loadedRunFile.clear();
        return SimReply::ok();
    });
    addCommand("LS=", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        m_state.ioScanMode = std::atoi(c.c_str() + 3);
        return SimReply::ok();
    });
    addCommand("MF=", [this](const std::string &c) {
        std::lock_guard lock(m_mutex);
        m_state.errorFlag = std::atoi(c.c_str() + 3);
        return SimReply::ok();
    });
    addCommand("LV", [this](const std::string &) {
        std::lock_guard lock(m_mutex);
        return SimReply::ok("=" + m_state.comPorts);
    });
    addCommand("L_BOOT", [this](const std::string &) { return reboot(); });
    addCommand("LP", [this](const std::string &c) { return loadProject(c.substr(2), false); });
    // The true marks a module's run file, which leaves the project's name unchanged.
    addCommand("LZ", [this](const std::string &c) { return loadProject(c.substr(2), true); });
    addCommand("R", [this](const std::string &c) {
        if (c != "R")
            return SimReply::error("unknown command");
        std::lock_guard lock(m_mutex);
        if (m_state.loadedRunFile.empty())
            return SimReply::error("no project loaded");
        m_state.programsRunning = true;
        return SimReply::ok();
    });
    addCommand("LU", [this](const std::string &c) { return updateProject(c.substr(2)); });
    // The number behind "DP" comes back as the first field: "DP3" gives "=3,0,5,7,9,11".
    addCommand("DP", [](const std::string &c) {
        // Distinct values in every field, so that a reader of the wrong one is caught.
        return SimReply::ok("=" + std::to_string(std::atoi(c.c_str() + 2)) + ",0,5,7,9,11");
    });
}

// Serves both "FVF" and "FVN": each call hands out one name and moves m_state.listed on. At the
// end the index stays put, so further calls give the same error.
SimReply VjqControllerPersonality::listNext()
{
    std::lock_guard lock(m_mutex);
    if (m_state.listed >= m_state.listing.size())
        return SimReply::error("no more files");
    return SimReply::ok("=" + m_state.listing[m_state.listed++]);
}

// Without a comma this only queries. With one, the time behind it is set first, and the answer
// then reports the file as it stands afterwards.
SimReply VjqControllerPersonality::fileTime(const std::string &argument)
{
    const auto comma = argument.find(',');
    const std::string name = argument.substr(0, comma);
    if (comma != std::string::npos) {
        SimTime t;
        // Catches text behind the seconds: sscanf then converts seven items instead of six, and
        // the time is refused.
        char end = 0;
        if (std::sscanf(argument.c_str() + comma + 1, "%d.%d.%d,%d:%d:%d%c", &t.day, &t.month, &t.year, &t.hour,
                        &t.minute, &t.second, &end) != 6
            || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
            return SimReply::error("bad time");
        if (!m_files->setTime(name, t))
            return SimReply::error("file not found");
    }
    const auto content = m_files->get(name);
    const auto time = m_files->time(name);
    if (!content || !time)
        return SimReply::error("file not found");
    {
        std::lock_guard lock(m_mutex);
        // Only plain queries get the short answer without a time and use up the count; setting a
        // time does not.
        if (m_state.fileSizeAlone > 0 && comma == std::string::npos) {
            --m_state.fileSizeAlone;
            return SimReply::ok("=" + std::to_string(content->size()));
        }
    }
    return SimReply::ok(fileInfo(content->size(), *time));
}

SimReply VjqControllerPersonality::runProgram(const std::string &commandLine)
{
    const std::string program = commandLine.substr(0, commandLine.find(' '));
    if (!sameNoCase(program, "A:\\CHKFFS.EXE"))
        return SimReply::error("bad command or file name");
    int ms;
    std::string answer;
    {
        // The lock covers just the copying. Held through the sleep, it would block state() and the
        // other handlers that need it for the whole wait.
        std::lock_guard lock(m_mutex);
        ms = m_state.flashCheckMs;
        answer = m_state.flashCheckAnswer;
    }
    // The controller is busy with its flash for a while and answers nothing else meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Used room is reclaimed only when the configured answer is "=0"; with any other answer the
    // file system stays as it was.
    if (answer == "=0")
        m_files->reclaim();
    return SimReply::ok(answer);
}

// The caller holds m_mutex and has checked that a file is open. The whole file is read, changed in
// memory and stored again; the position moves only when that succeeds, and false means the store
// failed.
bool VjqControllerPersonality::writeAt(const std::string &bytes)
{
    if (m_state.freshOpen) {
        // A file written anew: the old one goes first (on flash its room stays used).
        m_files->remove(m_state.openFile);
        if (!m_files->store(m_state.openFile, {}))
            return false;
    }
    // Reached only once the empty file is stored, so after a failure the next write starts the
    // file anew again.
    m_state.freshOpen = false;
    std::string content = m_files->get(m_state.openFile).value_or("");
    // Writing 100 bytes at position 256 of a 300-byte file grows it to 356. A gap between the old
    // end and the position is filled with zero bytes.
    if (content.size() < m_state.position + bytes.size())
        content.resize(m_state.position + bytes.size());
    content.replace(m_state.position, bytes.size(), bytes);
    if (!m_files->store(m_state.openFile, content))
        return false;
    m_state.position += bytes.size();
    return true;
}

SimReply VjqControllerPersonality::writeBinary(const std::string &frame)
{
    std::lock_guard lock(m_mutex);
    // "%W" block(2) data(256) check, or "%L" count block(2) data check.
    std::size_t dataAt;
    std::size_t count;
    std::size_t blockAt;
    if (frame[1] == 'W') {
        // 256 does not fit into the one count byte of "%L", so a full block has a form without a
        // count.
        count = 256;
        blockAt = 2;
        dataAt = 4;
    } else {
        if (frame.size() < 3)
            return binaryAnswer(false);
        count = static_cast<unsigned char>(frame[2]);
        blockAt = 3;
        dataAt = 5;
    }
    // The length must match exactly: 261 bytes for "%W", 16 for "%L" with 10 data bytes. That also
    // guarantees that the block bytes read below are there. The check byte covers everything
    // before it, command included.
    if (frame.size() != dataAt + count + 1 || static_cast<unsigned char>(frame.back()) != checksum(frame.substr(0, frame.size() - 1)))
        return binaryAnswer(false);
    if (m_state.openFile.empty())
        return binaryAnswer(false);
    const std::size_t block = std::size_t(static_cast<unsigned char>(frame[blockAt]))
                              | (std::size_t(static_cast<unsigned char>(frame[blockAt + 1])) << 8);
    // Every frame carries its own place, so a block sent twice overwrites itself instead of being
    // appended.
    m_state.position = block * 256;
    return binaryAnswer(writeAt(frame.substr(dataAt, count)));
}

std::string VjqControllerPersonality::banner() const
{
    std::lock_guard lock(m_mutex);
    return m_state.banner;
}

// The caller gets a snapshot, which later commands do not change.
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

// The sum of the bytes modulo 256: "12" gives 0x31 + 0x32 = 0x63. Binary frames use it on raw
// bytes, the hex commands on the digit characters.
unsigned char VjqControllerPersonality::checksum(const std::string &text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<unsigned char>(sum);
}

// A full block goes out as "%W" without a count, anything shorter as "%R" with one. Data must not
// exceed 256 bytes, or the count byte would be cut. Empty data, as at the end of a file, gives a
// count of 0.
std::string VjqControllerPersonality::binaryFrame(unsigned address, const std::string &data)
{
    std::string frame;
    if (data.size() == 256) {
        frame = std::string("%W") + char(address & 0xFF) + char((address >> 8) & 0xFF) + data;
    } else {
        frame = std::string("%R") + char(data.size()) + char(address & 0xFF) + char((address >> 8) & 0xFF) + data;
    }
    // The check is taken before the end mark is added, so the mark is not part of it.
    frame += char(checksum(frame));
    frame += '\x11';
    return frame;
}

SimReply VjqControllerPersonality::loginQuery()
{
    std::lock_guard lock(m_mutex);
    unsigned flags = m_state.flags;
    // Bit 0x10 tells that access is open, either because no password is set or because the right
    // one was given.
    if (m_state.password.empty() || m_state.passwordGiven)
        flags |= 0x10;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", flags);
    // Flags are padded to four digits, so 0x10 reads "$0010". The trailing comma closes the run
    // file's field.
    return SimReply::ok(m_state.platform + ",$" + hex + "," + m_state.project + "," + m_state.runFile + ",");
}

SimReply VjqControllerPersonality::readHex()
{
    std::lock_guard lock(m_mutex);
    const auto content = m_files->get(m_state.openFile);
    if (!content)
        return SimReply::error("no file");
    // The comparison is needed because substr throws when the position is behind the end; there
    // the block is empty instead.
    const std::string block =
        m_state.position < content->size() ? content->substr(m_state.position, std::size_t(m_state.hexBlock)) : "";
    m_state.position += block.size();
    std::string digits;
    for (char c : block)
        digits += hex2(static_cast<unsigned char>(c));
    // The check is summed over the digits as text, not over the bytes they stand for: the byte
    // 0x41 gives "41", whose characters add up to 0x65, so the answer is "4165". At the end of the
    // file only "00" is left.
    return SimReply::ok(digits + hex2(checksum(digits)));
}

SimReply VjqControllerPersonality::readBinary()
{
    std::lock_guard lock(m_mutex);
    const auto content = m_files->get(m_state.openFile);
    if (!content)
        return SimReply::error("no file");
    const std::string block = m_state.position < content->size() ? content->substr(m_state.position, 256) : "";
    // Worked out before the position moves, so that the frame names the block just read: position
    // 512 gives address 2.
    const unsigned address = unsigned(m_state.position / 256);
    m_state.position += block.size();
    return SimReply::binary(binaryFrame(address, block));
}

// Takes the form readHex produces: pairs of digits, then two digits of check. All of it is
// verified and decoded before writeAt is called, so a bad digit leaves the file unchanged. A
// payload of just "00" is valid and, straight after "FO", leaves the file empty.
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
    if (m_state.openFile.empty())
        return SimReply::error("no file open");
    if (!writeAt(bytes))
        return SimReply::error("disk full");
    return SimReply::ok();
}

} // namespace qzvsim
