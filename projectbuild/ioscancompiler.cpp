/*
 * Turns the text of a module description into scan commands, one line at a time. compile checks
 * the module entry and reads its file; compileText finds the address line and the section for the
 * wanted direction, then hands each command line to ParseIoScanLine. The switch position picks the
 * address that the macros use. Commands of successive modules collect in one table per direction
 * until clear, and Encode turns such a table into bytes. Errors go to the build context, while the
 * parsing helpers only return false.
 */
#include "projectbuild/ioscancompiler.h"

#include "projectbuild/ioscanopcodes.h"
#include "platform/paths.h"

#include <QFile>

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

// Longer lines are cut here and the rest of the line is dropped.
constexpr std::size_t kMaxLine = 999;
// One address for each switch position from 0 to 15.
constexpr std::size_t kMaxAddresses = 16;

const char *const kInvalidEntry = "ERROR: Invalid entry in IO scan table of this project\r\n";
const char *const kInvalidScript = "ERROR: Invalid IO scan script\r\n";
const char *const kInvalidSwitch = "ERROR: Invalid IO module switch position\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view text, std::size_t &p)
{
    while (p < text.size() && isBlank(text[p]))
        ++p;
}

bool startsWith(std::string_view text, std::string_view head)
{
    // substr shortens itself to the text, so a text shorter than head compares unequal instead of
    // reading past its end.
    return text.substr(0, head.size()) == head;
}

// "$" and hexadecimal digits, or decimal digits; at least one digit, at most 32 bits.
bool parseNumber(std::string_view text, std::size_t &p, std::uint32_t &value)
{
    // "$1F" gives 31 and "31" gives the same. The position moves on even when the result is false,
    // so a caller cannot try again from p.
    const bool hex = p < text.size() && text[p] == '$';
    if (hex)
        ++p;
    const std::size_t start = p;
    std::uint64_t result = 0;
    while (p < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            break;
        result = result * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after each digit, so the 64-bit result cannot overflow however many digits
        // follow: 4294967295 passes and 4294967296 is refused.
        if (result > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    value = static_cast<std::uint32_t>(result);
    return p > start;
}

// The caller has already seen "<" at p. With an input word of 5, "<eb+$10>" gives 5 * 2 + 16 = 26.
// Blanks are accepted only directly after "<", and value is written only when the closing ">" is
// found.
bool parseMacro(std::string_view text, std::size_t &p, const IoScanMacros &macros, std::uint32_t &value)
{
    ++p; // "<"
    skipBlanks(text, p);
    const std::size_t start = p;
    while (p < text.size() && std::isalpha(static_cast<unsigned char>(text[p])))
        ++p;
    const std::string name(text.substr(start, p - start));
    std::uint32_t base;
    if (strcasecmp(name.c_str(), "addr") == 0)
        base = macros.address;
    else if (strcasecmp(name.c_str(), "ew") == 0)
        base = static_cast<std::uint32_t>(macros.inputWord);
    else if (strcasecmp(name.c_str(), "aw") == 0)
        base = static_cast<std::uint32_t>(macros.outputWord);
    else if (strcasecmp(name.c_str(), "eb") == 0)
        base = static_cast<std::uint32_t>(macros.inputWord) * 2;
    else if (strcasecmp(name.c_str(), "ab") == 0)
        base = static_cast<std::uint32_t>(macros.outputWord) * 2;
    else
        return false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        const bool minus = text[p] == '-';
        ++p;
        std::uint32_t offset;
        if (!parseNumber(text, p, offset))
            return false;
        // Unsigned arithmetic wraps: "<ew-3>" with an input word of 1 gives 0xFFFFFFFE, of which a
        // second operand keeps 0xFFFE.
        base = minus ? base - offset : base + offset;
    }
    if (p >= text.size() || text[p] != '>')
        return false;
    ++p;
    value = base;
    return true;
}

// Blanks before an operand are optional, so "<ew><aw>" reads as two operands.
bool parseOperand(std::string_view text, std::size_t &p, const IoScanMacros &macros, std::uint32_t &value)
{
    skipBlanks(text, p);
    if (p < text.size() && text[p] == '<')
        return parseMacro(text, p, macros, value);
    return parseNumber(text, p, value);
}

// Reads exactly three signed decimal numbers with commas between them; "3, 10,-1" gives 3, 10 and
// -1. Blanks may stand around a number but not between its minus sign and its digits.
bool parseParameters(const std::string &text, int values[3])
{
    std::size_t p = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= text.size() || text[p] != ',')
                return false;
            ++p;
        }
        skipBlanks(text, p);
        const bool minus = p < text.size() && text[p] == '-';
        if (minus)
            ++p;
        const std::size_t start = p;
        long value = 0;
        // Reading stops once the value has reached 1000000, so it stays below 10000000 and fits an
        // int. In 12345678 the loop stops after 1234567, and the digit left over makes the check
        // below fail.
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && value < 1000000)
            value = value * 10 + (text[p++] - '0');
        if (p == start || (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))))
            return false;
        skipBlanks(text, p);
        values[i] = static_cast<int>(minus ? -value : value);
    }
    return p == text.size();
}

// The lines are views into text, which must outlive them. A carriage return stays at the end of
// its line, and a final newline adds no empty line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.size() > kMaxLine)
            line = line.substr(0, kMaxLine);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

// Takes an opcode as a decimal number or a name, then two operands. command is written only after
// all three have parsed; text behind the second operand is not looked at.
bool ParseIoScanLine(std::string_view line, const IoScanMacros &macros, ScanCommand &command)
{
    std::size_t p = 0;
    skipBlanks(line, p);
    std::uint32_t opcode = 0;
    if (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
        // A numeric opcode need not be in the name table; it only has to fit the 16-bit field.
        if (!parseNumber(line, p, opcode) || opcode > 0xFFFF)
            return false;
    } else {
        const std::string_view rest = line.substr(p);
        // The count itself means "not found". The first name that the line begins with wins, so
        // where one name is the start of another, their order in the table decides.
        unsigned found = kIoScanOpcodeCount;
        for (unsigned i = 0; i < kIoScanOpcodeCount && found == kIoScanOpcodeCount; ++i) {
            const std::string_view name = IoScanOpcodeName(i);
            if (rest.size() >= name.size() && strncasecmp(rest.data(), name.data(), name.size()) == 0)
                found = i;
        }
        if (found == kIoScanOpcodeCount)
            return false;
        opcode = found;
        p += std::string_view(IoScanOpcodeName(found)).size();
    }
    std::uint32_t operand1, operand2;
    if (!parseOperand(line, p, macros, operand1) || !parseOperand(line, p, macros, operand2))
        return false;
    command.opcode = static_cast<std::uint16_t>(opcode);
    command.operand1 = operand1;
    // Only the low 16 bits of the second operand are kept, while the first keeps all 32.
    command.operand2 = static_cast<std::uint16_t>(operand2);
    return true;
}

bool ParseIoScanAddressList(std::string_view text, std::vector<std::uint32_t> &addresses)
{
    addresses.clear();
    // The first address needs its "$", since whatever stands before it is skipped; later ones may
    // be decimal.
    std::size_t p = text.find('$');
    if (p == std::string_view::npos)
        return false;
    // Control characters at the end of the line (a carriage return) do not belong to it.
    std::size_t end = text.size();
    while (end > p && static_cast<unsigned char>(text[end - 1]) < ' ')
        --end;
    text = text.substr(0, end);
    // Numbers after the sixteenth are left unread.
    while (addresses.size() < kMaxAddresses) {
        skipBlanks(text, p);
        if (p >= text.size())
            break;
        std::uint32_t value;
        // A number must end at a blank or at the end of the line, so "$10,$20" is refused. The
        // list may then hold the addresses read before the bad one.
        if (!parseNumber(text, p, value) || (p < text.size() && !isBlank(text[p])))
            return false;
        addresses.push_back(value);
    }
    return !addresses.empty();
}

void IoScanCompiler::clear()
{
    m_input.clear();
    m_output.clear();
    m_present = false;
}

void IoScanCompiler::compile(const ScriptBuildContext &context, const std::string &fileName,
                             const std::string &parameters, bool input)
{
    int values[3];
    if (fileName.empty() || !parseParameters(parameters, values)) {
        context.error(kInvalidEntry);
        return;
    }
    // The word numbers are not limited here; only the switch position selects from a list.
    if (values[0] < 0 || values[0] > 15) {
        context.error(kInvalidSwitch);
        return;
    }
    char text[1200];
    // The description must be a plain file of the run-time library folder.
    QFile file(QString::fromStdString(
        plat::findFileNoCase(plat::joinPath(context.runtimeFolder, fileName))));
    // The order of these tests matters: open comes last, so a name with a folder part is refused
    // without opening the file.
    if (!plat::isSafeRelativeName(fileName) || fileName.find_first_of("/\\") != std::string::npos
        || !file.open(QIODevice::ReadOnly)) {
        std::snprintf(text, sizeof text, "ERROR: Cannot read IO scan description (.IOD) for %s\r\n", fileName.c_str());
        context.error(text);
        return;
    }
    const QByteArray bytes = file.readAll();
    std::snprintf(text, sizeof text, "%s Module:  %s , %d , %d , %d\r\n", input ? "Input" : "Output", fileName.c_str(),
                  values[0], values[1], values[2]);
    context.text(text);
    compileText(context, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), values[0],
                values[1], values[2], input);
}

void IoScanCompiler::compileText(const ScriptBuildContext &context, std::string_view text, int switchPosition,
                                 int inputWord, int outputWord, bool input)
{
    // The two sections can come in either order, because each ends at the marker of the other one
    // or at the end of the text.
    const std::string_view marker = input ? ";$CE" : ";$CA";
    const std::string_view otherMarker = input ? ";$CA" : ";$CE";
    const std::vector<std::string_view> lines = splitLines(text);
    std::size_t line = 0;
    std::string_view addressLine;
    bool haveAddressLine = false;
    // If several address lines precede the section, the last one counts; one behind the marker is
    // not seen. Without a marker this loop uses up the lines, and the command loop below then adds
    // nothing.
    for (; line < lines.size() && !startsWith(lines[line], marker); ++line) {
        if (startsWith(lines[line], ";$EA")) {
            addressLine = lines[line].substr(4);
            haveAddressLine = true;
        }
    }
    std::vector<std::uint32_t> addresses;
    if (!haveAddressLine || !ParseIoScanAddressList(addressLine, addresses)) {
        context.error(kInvalidScript);
        return;
    }
    // A zero address marks a position that cannot be used. With ";$EA $100 0 $300", position 1 is
    // an error and position 2 gives $300.
    if (switchPosition < 0 || static_cast<std::size_t>(switchPosition) >= addresses.size()
        || addresses[static_cast<std::size_t>(switchPosition)] == 0) {
        context.error(kInvalidSwitch);
        return;
    }
    const IoScanMacros macros{addresses[static_cast<std::size_t>(switchPosition)], inputWord, outputWord};
    // Appended to, not replaced: earlier modules of the same direction keep their commands in
    // front.
    std::vector<ScanCommand> &table = input ? m_input : m_output;
    bool overflowReported = false;
    // Starts behind the marker line. A repeated marker of the same direction is passed over as a
    // comment.
    for (++line; line < lines.size() && !startsWith(lines[line], otherMarker); ++line) {
        std::string_view command = lines[line];
        std::size_t p = 0;
        skipBlanks(command, p);
        command = command.substr(p);
        while (!command.empty() && (command.back() == '\r' || isBlank(command.back())))
            command.remove_suffix(1);
        if (command.empty() || command.front() == ';')
            continue;
        ScanCommand parsed;
        if (!ParseIoScanLine(command, macros, parsed)) {
            // A bad line does not end the section, so one build reports each bad line in it.
            context.error(kInvalidScript);
            continue;
        }
        // The limit covers the whole table, filled by all modules of this direction, whereas the
        // flag that silences repeats lasts for one call.
        if (table.size() >= kMaxCommands) {
            // The table has room for this many commands; a longer script is refused once.
            if (!overflowReported)
                context.error(kInvalidScript);
            overflowReported = true;
            continue;
        }
        table.push_back(parsed);
        m_present = true;
    }
}

// Shifts fix the byte order whatever the host uses, and padding in ScanCommand stays out of the
// record. Opcode 5 with operands $12345678 and $10 becomes 05 00 78 56 34 12 10 00.
std::vector<std::uint8_t> IoScanCompiler::Encode(const std::vector<ScanCommand> &table)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(table.size() * 8);
    for (const ScanCommand &c : table) {
        const std::uint8_t record[8] = {
            static_cast<std::uint8_t>(c.opcode),          static_cast<std::uint8_t>(c.opcode >> 8),
            static_cast<std::uint8_t>(c.operand1),        static_cast<std::uint8_t>(c.operand1 >> 8),
            static_cast<std::uint8_t>(c.operand1 >> 16),  static_cast<std::uint8_t>(c.operand1 >> 24),
            static_cast<std::uint8_t>(c.operand2),        static_cast<std::uint8_t>(c.operand2 >> 8)};
        bytes.insert(bytes.end(), record, record + 8);
    }
    return bytes;
}
