/*
 * Copies compiled object files and driver data files into the run file as records with a checksum.
 * LinkObjectModule reads kind and number from the file name, claims the slot and opens the file;
 * linkOpened checks the header, writes the records and merges the module's usage tables into those
 * of the project. Those merged tables answer programCalled, so it speaks only for the modules
 * linked so far. clear has to come before the first module of a build. Object modules report their
 * outcome as a LINK_ code, whereas LinkDriverDataFile posts its own errors.
 */
#include "projectbuild/modulelinker.h"

#include "projectbuild/buildreport.h"
#include "platform/paths.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <memory>

namespace {

constexpr std::size_t kPiece = 8192;
constexpr int kWrv4 = 8;

// unique_ptr does not call this for a null pointer, so the result of fopen can be stored before it
// is tested. Each early return closes the file.
struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Low byte first: 34 12 gives 0x1234. The caller must have both bytes in the buffer.
std::uint16_t word(const unsigned char *bytes, int offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The table is changed only when all its words could be read.
bool readWords(std::FILE *file, std::array<std::uint16_t, ModuleLinker::kModules> &table)
{
    unsigned char bytes[2 * ModuleLinker::kModules];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
    for (int i = 0; i < ModuleLinker::kModules; ++i)
        table[static_cast<std::size_t>(i)] = word(bytes, 2 * i);
    return true;
}

} // namespace

// Local time with the day padded by a blank, as in "Thu Jan  1 00:00:00 1970" for 0 in a UTC zone;
// empty when the time cannot be converted.
std::string RunTimeText(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!localtime_r(&time, &parts))
        return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts) == 0)
        return {};
    return text;
}

void ModuleLinker::clear()
{
    m_programSlots.fill(false);
    m_cmpSlots.fill(false);
    m_cfmSlots.fill(false);
    // Also gives the map its size, which programCalled and MergeModuleUsage rely on.
    m_usage.assign(kUsageMapSize, 0);
    m_cmpCalls.fill(0);
    m_cfmCalls.fill(0);
    m_fieldbus.fill({});
    m_moduleLinked = false;
    m_programZeroLinked = false;
}

// Each program has two bytes in the usage map, and a bit in either counts as a call. Program 3 is
// looked up at kProgramArea + 6 and + 7.
bool ModuleLinker::programCalled(int n) const
{
    if (n < 0 || n >= kPrograms)
        return false;
    const std::size_t at = kProgramArea + 2 * static_cast<std::size_t>(n);
    return m_usage[at] != 0 || m_usage[at + 1] != 0;
}

int ModuleLinker::LinkObjectModule(const std::string &objectName)
{
    // The project names its files ZU0<kind><two digits>...; the object keeps that name.
    if (objectName.size() < 6 || !std::isdigit(static_cast<unsigned char>(objectName[4]))
        || !std::isdigit(static_cast<unsigned char>(objectName[5])))
        return LINK_BAD_HEADER;
    // A name that begins with ZU0P07 gives kind P and number 7; a lower-case kind letter is
    // accepted too.
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(objectName[3])));
    const int number = (objectName[4] - '0') * 10 + (objectName[5] - '0');

    m_report.text("linking  " + objectName + "\r\n");

    // Returns 0 for the first claim of a slot and the given code for a second one. The slot is
    // claimed before the file is opened, so it stays taken until clear even if linking then fails.
    auto take = [](bool &slot, int twice) {
        if (slot)
            return twice;
        slot = true;
        return 0;
    };
    int taken = 0;
    switch (kind) {
    case 'B':
        taken = take(m_cmpSlots[static_cast<std::size_t>(number)], LINK_CMP_TWICE);
        break;
    case 'F':
        taken = take(m_cfmSlots[static_cast<std::size_t>(number)], LINK_CFM_TWICE);
        break;
    case 'P':
        // Two digits can reach 99, so the range must be checked before the number is used as an
        // index.
        if (number >= kPrograms)
            return LINK_PROGRAM_RANGE;
        taken = take(m_programSlots[static_cast<std::size_t>(number)], LINK_PROGRAM_TWICE);
        break;
    default:
        return LINK_BAD_KIND;
    }
    if (taken)
        return taken;

    const std::string path = plat::findFileNoCase(plat::joinPath(m_folder, objectName));
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return LINK_CANNOT_OPEN;
    return linkOpened(file.get(), objectName, path);
}

int ModuleLinker::linkOpened(std::FILE *file, const std::string &name, const std::string &path)
{
    struct stat info {};
    const std::int64_t modified = ::fstat(fileno(file), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
    (void)path;

    unsigned char header[128];
    if (std::fread(header, 1, sizeof header, file) != sizeof header)
        return LINK_BAD_HEADER;
    const int language = word(header, 2);
    const int format = word(header, 4);
    const int mode = word(header, 6);
    // The expected mode depends on the controller type, so an object compiled for the other mode
    // is refused before anything is written.
    const int wantedMode = m_controllerTypeIndex == kWrv4 ? 258 : 2;
    if (header[1] != 0x7E || format < 16 || format > 153 || language > 2 || mode != wantedMode)
        return LINK_BAD_HEADER;
    // The length counts the 128-byte header. A stored 1128 leaves 1000 bytes to copy behind the
    // header, or 744 for language 2.
    long length = word(header, 24);
    if (language == 2)
        length -= 256;
    // A length that does not cover the header, or that no record length word can hold, would
    // write a record the kernel cannot frame.
    if (length < 128 || static_cast<std::size_t>(length) > kMaxRunPayload)
        return LINK_BAD_HEADER;
    const int kind = std::toupper(static_cast<unsigned char>(name[3]));
    const int number = (name[4] - '0') * 10 + (name[5] - '0');
    // Number and kind from the file name replace what the header held, before the header is
    // written and enters the checksum.
    header[30] = static_cast<unsigned char>(number);
    header[31] = static_cast<unsigned char>(kind);

    // The text record with name and file time goes out ahead of the module it describes.
    const std::string line = name + ", " + RunTimeText(modified);
    if (m_run.WriteTextRecord(RUN_TEXT, line)) {
        m_report.runFileWriteError();
        return LINK_WRITE_FAILED;
    }
    // Each |= still makes its call after an earlier failure, so one test at the end covers them
    // all. The length word is 2 more than header and code together.
    int failed = m_run.WriteRunWord(kRunChecksumFlag | RUN_MODULE);
    failed |= m_run.WriteRunWord(static_cast<std::uint16_t>(length + 2));
    failed |= m_run.BeginRunChecksum();
    failed |= m_run.WriteRunBytes(sizeof header, header);
    std::vector<unsigned char> piece(kPiece + 1);
    long remaining = length - 128;
    while (remaining > 0 && !failed) {
        const std::size_t want = static_cast<std::size_t>(std::min<long>(remaining, static_cast<long>(kPiece)));
        std::size_t got = std::fread(piece.data(), 1, want, file);
        // The compiler's last code byte may be missing from the file; it stands for a 0.
        if (got + 1 == want && static_cast<long>(want) == remaining) {
            // With 100 bytes left and 99 read, byte 99 becomes 0. Only a language 2 object can
            // still end in LINK_OK after this, since the others need the tables that follow the
            // code.
            piece[got] = 0;
            got = want;
        }
        if (got != want)
            return LINK_FILE_SHORT;
        failed |= m_run.WriteRunBytes(got, piece.data());
        remaining -= static_cast<long>(want);
    }
    failed |= m_run.EndRunChecksum();
    if (failed) {
        m_report.runFileWriteError();
        return LINK_WRITE_FAILED;
    }

    // Behind the code come the usage map and the two call tables. They are merged only when all
    // three were read in full, so a short file adds nothing to the project's usage.
    if (language != 2) {
        m_moduleUsage.resize(kUsageMapSize);
        if (std::fread(m_moduleUsage.data(), 1, kUsageMapSize, file) != static_cast<std::size_t>(kUsageMapSize)
            || !readWords(file, m_moduleCmp) || !readWords(file, m_moduleCfm))
            return LINK_FILE_SHORT;
        MergeModuleUsage();
        unsigned char countBytes[2];
        // This last part is optional: a file that ends before the count still links.
        if (std::fread(countBytes, 1, 2, file) == 2) {
            const int count = word(countBytes, 0);
            if (count > 0 && !m_fieldbusAllowed)
                return LINK_FIELDBUS_UNCONFIGURED;
            for (int i = 0; i < count; ++i) {
                unsigned char entry[4];
                if (std::fread(entry, 1, 4, file) != 4)
                    return LINK_FILE_SHORT;
                // Module numbers run from 1 to 99; the table has no room for others.
                if (entry[0] >= kModules)
                    continue;
                // Several modules may use the same fieldbus module. The larger byte counts win, so
                // 4 and 8 input bytes give 8, while the type comes from the entry read last.
                FieldbusModuleUse &use = m_fieldbus[entry[0]];
                use.module = entry[0];
                use.type = entry[1];
                use.inputBytes = std::max(use.inputBytes, entry[2]);
                use.outputBytes = std::max(use.outputBytes, entry[3]);
            }
        }
    }

    // Reached only after the checks above, so a refused module does not count as linked.
    m_moduleLinked = true;
    if (kind == 'P' && name[4] == '0' && name[5] == '0')
        m_programZeroLinked = true;
    return LINK_OK;
}

// Bits are only added, so the result does not depend on the order in which modules are linked.
// Both usage maps must have the same size, because the loop runs by the size of the project's map.
void ModuleLinker::MergeModuleUsage()
{
    for (std::size_t i = 0; i < m_usage.size(); ++i)
        m_usage[i] |= m_moduleUsage[i];
    for (std::size_t i = 0; i < m_cmpCalls.size(); ++i) {
        m_cmpCalls[i] |= m_moduleCmp[i];
        m_cfmCalls[i] |= m_moduleCfm[i];
    }
}

void ModuleLinker::LinkDriverDataFile(const std::string &path, int driverNumber, int index)
{
    const std::string local = plat::findFileNoCase(plat::toSlashes(path));
    FilePtr file(std::fopen(local.c_str(), "rb"));
    if (!file) {
        m_report.error("ERROR: Cannot find file " + path + " to be linked into project file\r\n");
        return;
    }
    struct stat info {};
    // The size is tested before anything is written. The limit has to keep size + 4 within the
    // 16-bit length word below.
    if (::fstat(fileno(file.get()), &info) != 0 || info.st_size > kMaxDriverDataSize) {
        m_report.error("ERROR: File " + path + " is too large to be linked into project file\r\n");
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    int failed = m_run.WriteRunWord(static_cast<std::uint16_t>(kRunChecksumFlag | (RUN_DRIVER_DATA + index)));
    // Two bytes for the driver number, the data, and 2 more as in a module record: a file of 100
    // bytes gives 104.
    failed |= m_run.WriteRunWord(static_cast<std::uint16_t>(size + 4));
    failed |= m_run.BeginRunChecksum();
    failed |= m_run.WriteRunWord(static_cast<std::uint16_t>(driverNumber));
    std::vector<unsigned char> piece(kPiece);
    std::size_t remaining = size;
    while (remaining > 0 && !failed) {
        const std::size_t want = std::min(remaining, kPiece);
        // The length word already promises the full size, so a file that yields less counts as a
        // failed write.
        if (std::fread(piece.data(), 1, want, file.get()) != want) {
            failed = 1;
            break;
        }
        failed |= m_run.WriteRunBytes(want, piece.data());
        remaining -= want;
    }
    failed |= m_run.EndRunChecksum();
    if (failed)
        m_report.runFileWriteError();
}
