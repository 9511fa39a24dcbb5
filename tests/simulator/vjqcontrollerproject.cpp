// The controller's project commands that work on run files: "LP" loads a project's run file and
// takes the project's name from it, "LZ" loads a module's run file into the running project, "LU"
// applies an update file to the loaded run file, and "L_BOOT" restarts the controller, which then
// loads the run file its start-up file names.
//
// A run file is a chain of records (type word, bit 15 for a checksum word after the length word,
// length, payload) ended by the two words 0 and 0; the project's name is the text of record 13.
// An update file holds records 20 (position P, size change D, tail length T: the T bytes at P move
// by D) and 21 (position Q, size S, then the S bytes of a whole new record written at Q).
// Where the answer is open the controller takes the strict form: a file that is not a whole run
// file is refused, an update whose checksum is wrong or that reaches outside the run file changes
// nothing and is refused, and a run file without a name record leaves the controller without a
// project name.

#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>
#include <optional>

namespace qzvsim {

namespace {

unsigned wordAt(const std::string &d, std::size_t at)
{
    return unsigned(static_cast<unsigned char>(d[at])) | (unsigned(static_cast<unsigned char>(d[at + 1])) << 8);
}

std::uint32_t dword(const std::string &d, std::size_t at)
{
    return std::uint32_t(wordAt(d, at)) | (std::uint32_t(wordAt(d, at + 2)) << 16);
}

unsigned byteSum(const std::string &d, std::size_t from, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += static_cast<unsigned char>(d[i]);
    return sum & 0xFFFF;
}

} // namespace

std::optional<std::string> VjqControllerPersonality::runFileProjectName(const std::string &image)
{
    std::string name;
    std::size_t at = 0;
    while (at + 4 <= image.size()) {
        const unsigned type = wordAt(image, at);
        const unsigned length = wordAt(image, at + 2);
        at += 4;
        if (type == 0 && length == 0)
            return at == image.size() ? std::optional<std::string>(name) : std::nullopt;
        std::size_t payload = at;
        std::size_t size = length;
        if (type & 0x8000) {
            if (length < 2)
                return std::nullopt;
            payload += 2;
            size -= 2;
        }
        if (payload + size > image.size())
            return std::nullopt;
        if ((type & 0x7FFF) == 13) {
            const std::string text = image.substr(payload, size);
            name = text.substr(0, text.find('\0'));
        }
        at = payload + size;
    }
    return std::nullopt;
}

std::optional<std::string> VjqControllerPersonality::applyUpdate(std::string image, const std::string &update)
{
    std::size_t at = 0;
    while (at + 4 <= update.size()) {
        const unsigned type = wordAt(update, at);
        const unsigned length = wordAt(update, at + 2);
        at += 4;
        if (type == 0 && length == 0)
            return at == update.size() ? std::optional<std::string>(image) : std::nullopt;
        if (type == 0x8014 && length == 14 && at + 14 <= update.size()) {
            if (wordAt(update, at) != byteSum(update, at + 2, 12))
                return std::nullopt;
            const std::uint32_t position = dword(update, at + 2);
            const std::int32_t change = std::int32_t(dword(update, at + 6));
            const std::uint32_t tail = dword(update, at + 10);
            at += 14;
            if (std::uint64_t(position) + tail > image.size() || std::int64_t(position) + change < 0)
                return std::nullopt;
            std::string moved = image.substr(0, position);
            moved.resize(std::size_t(std::int64_t(position) + change), '\0');
            image = moved + image.substr(position);
            continue;
        }
        if (type == 0x8015 && length == 10 && at + 10 <= update.size()) {
            const std::uint32_t position = dword(update, at + 2);
            const std::uint32_t size = dword(update, at + 6);
            if (at + 10 + std::uint64_t(size) > update.size()
                || wordAt(update, at) != byteSum(update, at + 2, 8 + std::size_t(size))
                || std::uint64_t(position) + size > image.size())
                return std::nullopt;
            image.replace(position, size, update, at + 10, size);
            at += 10 + size;
            continue;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

SimReply VjqControllerPersonality::loadProject(const std::string &runFile, bool module)
{
    const auto content = m_files->get(runFile);
    if (!content)
        return SimReply::error("file not found");
    const auto name = runFileProjectName(*content);
    if (!name)
        return SimReply::error("bad run file");
    std::lock_guard lock(m_mutex);
    m_state.loadedRunFile = runFile;
    m_state.runFile = runFile.substr(runFile.rfind('\\') + 1);
    if (!module)
        m_state.project = *name;
    m_state.programsRunning = false;
    return SimReply::ok();
}

SimReply VjqControllerPersonality::reboot()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_state.boots;
        m_state.programsRunning = false;
        m_state.project.clear();
        m_state.runFile.clear();
        m_state.loadedRunFile.clear();
    }
    // The kernel comes up through the start-up file, which names the project's run file.
    for (const char *startup : {"A:\\STARTUP.BAT", "C:\\STARTUP.BAT"}) {
        const auto lines = m_files->get(startup);
        if (!lines)
            continue;
        std::size_t at = 0;
        while (at < lines->size()) {
            const std::size_t end = std::min(lines->find_first_of(" \t\r\n", at), lines->size());
            const std::string word = lines->substr(at, end - at);
            at = end + 1;
            if (word.size() > 4 && ::strncasecmp(word.c_str() + word.size() - 4, ".RUN", 4) == 0) {
                loadProject(word, false);
                break;
            }
        }
        break;
    }
    // The controller restarts at once; nothing comes back.
    return SimReply::none();
}

SimReply VjqControllerPersonality::updateProject(const std::string &updateFile)
{
    const auto update = m_files->get(updateFile);
    if (!update)
        return SimReply::error("file not found");
    std::string runFile;
    {
        std::lock_guard lock(m_mutex);
        runFile = m_state.loadedRunFile;
    }
    const auto image = runFile.empty() ? std::nullopt : m_files->get(runFile);
    if (!image)
        return SimReply::error("no project loaded");
    const auto updated = applyUpdate(*image, *update);
    if (!updated || !runFileProjectName(*updated))
        return SimReply::error("bad update file");
    if (!m_files->store(runFile, *updated))
        return SimReply::error("disk full");
    std::lock_guard lock(m_mutex);
    m_state.updates.push_back(updateFile);
    return SimReply::ok("=1");
}

} // namespace qzvsim
