/*
 * Decodes a run file image record by record into text lines and hands each line to an output
 * callback, with 0 for a normal line and 1 for an error. The project entry finds Project.RUN in
 * the open project's folder, loads it whole and passes the bytes to the image walker. The walker
 * moves a bounds-checked cursor over the records, and small helpers turn payloads into text.
 * Helpers that read fixed offsets check no lengths, so the walker must compare the payload with
 * the least size for its type before calling them.
 */
#include "projectbuild/runfilelisting.h"

#include "appservices/msgwnd.h"
#include "projectbuild/buildreport.h"
#include "projectbuild/ioscanopcodes.h"
#include "platform/paths.h"
#include "project/jqxproject.h"


#include <QFile>

namespace {

// Reads an image front to back; every read is checked against the end.
class ImageCursor
{
public:
    explicit ImageCursor(const std::vector<std::uint8_t> &image) : m_image(image) {}
    std::size_t offset() const { return m_offset; }
    bool word(std::uint16_t &value)
    {
        // m_offset never passes the image size, so this subtraction cannot wrap. On failure
        // neither the offset nor the value changes.
        if (m_image.size() - m_offset < 2)
            return false;
        value = static_cast<std::uint16_t>(m_image[m_offset] | (m_image[m_offset + 1] << 8));
        m_offset += 2;
        return true;
    }
    bool skip(std::size_t count)
    {
        if (m_image.size() - m_offset < count)
            return false;
        m_offset += count;
        return true;
    }
    const std::uint8_t *at() const { return m_image.data() + m_offset; }

private:
    const std::vector<std::uint8_t> &m_image;
    std::size_t m_offset = 0;
};

std::uint16_t wordAt(const std::uint8_t *bytes, int offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t longAt(const std::uint8_t *bytes, int offset)
{
    return static_cast<std::uint32_t>(wordAt(bytes, offset)) | (static_cast<std::uint32_t>(wordAt(bytes, offset + 2)) << 16);
}

// The text of a payload up to its zero byte (or its end).
std::string payloadText(const std::uint8_t *bytes, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(bytes), n);
}

// Bit number of a single-bit mask, 16 when the mask has not exactly one bit.
int bitOfMask(std::uint16_t mask)
{
    // Mask 0x0008 gives 3; 0 and 0x0006 both match no single bit and give 16.
    for (int bit = 0; bit < 16; ++bit)
        if (mask == (1u << bit))
            return bit;
    return 16;
}

std::string moduleLine(const std::uint8_t *header)
{
    // The high byte is a type letter and the low byte a number: 0x5003 starts the line with
    // "Program 03, ".
    const std::uint16_t identity = wordAt(header, 30);
    std::string line;
    switch (identity >> 8) {
    case 'P': line = "Program"; break;
    case 'B': line = "CMP"; break;
    case 'F': line = "CFM"; break;
    default: line = "invalid type"; break;
    }
    line += plat::format(" %02u, ", identity & 0xFFu);
    switch (wordAt(header, 2)) {
    case 0: line += "STL"; break;
    case 1: line += "Ladder Diagram"; break;
    case 2: line += "C"; break;
    default: line += "unknown programming language"; break;
    }
    line += ", ";
    line += plat::format("Version Number: %X.%02X\r\n", wordAt(header, 6), wordAt(header, 4));
    return line;
}

std::string runModeLine(const std::uint8_t *mode)
{
    const std::uint16_t flags = wordAt(mode, 0);
    std::string line = "Run-time Mode: ";
    if (flags & 0x0001)
        line += " Auto Start,";
    // Flags 0x0003 with the words 5 and 0x0004 at offsets 2 and 4 give " Auto Start, Run/Stop
    // Input 5.2,"; the last comma stays.
    if (flags & 0x0002)
        line += plat::format(" Run/Stop Input %d.%d,", wordAt(mode, 2), bitOfMask(wordAt(mode, 4)));
    if (flags & 0x0004)
        line += " Reset Programs,";
    if (flags & 0x0008)
        line += " Zero Outputs,";
    if (flags & 0x0010)
        line += plat::format(" Error Output %d.%d,", wordAt(mode, 8), bitOfMask(wordAt(mode, 10)));
    // No flag bit governs this part: the word 0xFFFF, read as signed -1, means that no error
    // program is listed.
    if (static_cast<std::int16_t>(wordAt(mode, 6)) != -1)
        line += plat::format(" Error Program %u,", static_cast<unsigned>(wordAt(mode, 6)));
    if (flags & 0x0020)
        line += " Valtaro Fieldbus,";
    if (flags & 0x0080)
        line += " Valtaro Fieldbus Soft Errors,";
    if (flags & 0x0040)
        line += " PROFIBUS,";
    return line + "\r\n";
}

// The least payload a record of the type needs to be listed; a shorter one makes the file unreadable.
std::size_t leastPayload(unsigned type)
{
    // These sizes cover the fixed offsets read by the helpers, up to byte 31 in moduleLine and
    // byte 11 in runModeLine.
    switch (type) {
    case 1:
        return 128;
    case 7:
        return 32;
    case 4:
    case 10:
    case 11:
    case 12:
        return 2;
    default:
        return 0;
    }
}

} // namespace

bool ListRunFileImage(const std::vector<std::uint8_t> &image, const RunListingOutput &output)
{
    auto line = [&output](const std::string &text) { output(0, text); };
    ImageCursor cursor(image);
    for (;;) {
        const std::size_t recordOffset = cursor.offset();
        std::uint16_t typeWord = 0;
        std::uint16_t length = 0;
        if (!cursor.word(typeWord) || !cursor.word(length))
            break;
        std::size_t size = length;
        if (typeWord & 0x8000) {
            std::uint16_t checksum = 0;
            // The stored length counts the checksum word, so a length of 10 leaves 8 payload
            // bytes. Below 2 the unsigned subtraction would wrap to a huge size.
            if (length < 2 || !cursor.word(checksum))
                break;
            size = length - 2u;
        }
        const unsigned type = typeWord & 0x7FFFu;
        if (type == 0) {
            // The end record's own two words add 4 bytes: found at offset 8, it gives a total of
            // 12.
            line(plat::format("Total Size  %lu Bytes\r\n", static_cast<unsigned long>(recordOffset + 4)));
            return true;
        }
        // Taken before skip() moves the cursor to the next record; nothing is read through it
        // until both checks below have passed.
        const std::uint8_t *payload = cursor.at();
        if (!cursor.skip(size) || size < leastPayload(type))
            break;
        switch (type) {
        case 1:
            line(moduleLine(payload));
            break;
        case 2:
        case 3: {
            const std::size_t count = size / 8;
            line(plat::format(type == 2 ? "Input Scan Table  (%u Commands)\r\n" : "Output Scan Table  (%u Commands)\r\n",
                            static_cast<unsigned>(count)));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t *command = payload + 8 * i;
                const unsigned opcode = wordAt(command, 0);
                const unsigned long op1 = longAt(command, 2);
                const unsigned op2 = wordAt(command, 6);
                // Only opcodes up to 74 are looked up; a higher one, or one whose lookup gives
                // null, is printed by number.
                const char *name = opcode <= 74 ? IoScanOpcodeName(opcode) : nullptr;
                if (name)
                    line(plat::format("%2d: %s, %lu(%lXh), %u(%Xh)\r\n", static_cast<int>(i), name, op1, op1, op2, op2));
                else
                    line(plat::format("%2d: unknown (%u), %lu(%lXh), %u(%Xh)\r\n", static_cast<int>(i), opcode, op1, op1,
                                    op2, op2));
            }
            break;
        }
        case 4:
            line(plat::format("Version Number: %X.%02X\r\n", payload[1], payload[0]));
            break;
        case 6:
            line(payloadText(payload, size) + "\r\n");
            break;
        case 7:
            line(runModeLine(payload));
            break;
        case 8:
            break;
        case 9: {
            line(plat::format("Valtaro Fieldbus, %u bytes\r\n", static_cast<unsigned>(size)));
            const std::size_t count = size >= 2 ? wordAt(payload, 0) : 0;
            // The stored count is not enough: with a count of 3 in a payload of 10 bytes, the
            // third entry would end at 14, so two are listed.
            for (std::size_t i = 0; i < count && 2 + 4 * i + 4 <= size; ++i) {
                const std::uint8_t *entry = payload + 2 + 4 * i;
                line(plat::format("Slave: %u, Type: %u, Inputs: %u, Outputs: %u\r\n", entry[0], entry[1], entry[2], entry[3]));
            }
            break;
        }
        case 10:
        case 11:
        case 12:
            // Types 10 to 12 become data 1 to 3. The least payload of 2 keeps size - 2 from
            // wrapping.
            line(plat::format("Driver Data %u for Driver %u, %u Bytes\r\n", type - 9, static_cast<unsigned>(wordAt(payload, 0)),
                            static_cast<unsigned>(size - 2)));
            break;
        case 13:
            line("Project Name: " + payloadText(payload, size) + "\r\n");
            break;
        case 14:
            // One star stands for each character before the zero byte, so the text stays hidden
            // but its length shows.
            line("Password: " + std::string(payloadText(payload, size).size(), '*') + "\r\n");
            break;
        default:
            line(plat::format("Unknown record type %u\r\n", type));
            break;
        }
    }
    // Reached by the breaks outside the switch: a cut header, a length that does not fit or a
    // payload that is too short. An image without an end record ends here too.
    output(1, "\r\nCannot read project run file\r\n");
    return false;
}

void ListProjectRunFile(const RunListingOutput &output)
{
    output(0, "\r\nJQX Project Run File Content\r\n\r\n");
    CJQXProject *project = GetProject();
    if (!project->IsOpen()) {
        output(1, "No project open\r\n");
        return;
    }
    const std::string path = plat::findFileNoCase(plat::joinPath(project->GetFolder(), "Project.RUN"));
    output(0, path + "\r\n");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        output(1, "Cannot open project run file\r\n");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    ListRunFileImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), output);
}

void ListProjectRunFile()
{
    ListProjectRunFile([](int value, const std::string &text) {
        // The text is passed as an argument to "%s", because a percent sign from the file would
        // otherwise be taken as a format.
        if (value)
            MsgWndPrintfEx(value, "%s", text.c_str());
        else
            MsgWndPrintf("%s", text.c_str());
    });
}
