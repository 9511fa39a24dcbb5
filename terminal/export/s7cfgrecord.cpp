/*
 * Sorts a block by its first line and reads the numbers and the name out of that line.
 * S7CfgReader::Parse sets the kind with ClassifyCfgLine, and ParseHeader relies on it to pick the
 * IO or DP keywords, so a record needs its kind before its numbers can be read. GetNumbers and
 * GetMasterSystemText both go through ParseHeader.
 */
#include "terminal/export/s7cfgrecord.h"

#include "terminal/export/exporttexts.h"
#include "terminal/export/exportsettings.h"

#include <cstdlib>

namespace {

// The decimal value of text[from, to); -1 when it holds no digits.
int decimalBetween(const std::string &text, std::size_t from, std::size_t to)
{
    // strtol skips leading blanks and stops at the first character that is no digit, so the text
    // between keyword and comma, a blank and a 3 for instance, gives 3.
    const std::string part = text.substr(from, to - from);
    char *end = nullptr;
    const long value = std::strtol(part.c_str(), &end, 10);
    return end == part.c_str() ? -1 : int(value);
}

bool containsAfterFirst(const std::string &line, const std::string &text)
{
    return line.size() > 1 && line.find(text, 1) != std::string::npos;
}

} // namespace

bool CfgLineStartsWith(const std::string &line, const std::string &keyword)
{
    return line.compare(0, keyword.size(), keyword) == 0;
}

int ClassifyCfgLine(const std::string &line)
{
    if (CfgLineStartsWith(line, "DPSUBSYSTEM"))
        return containsAfterFirst(line, "QZV_" + GetMakerProfibusIdentText()) ? S7Kind::TerminalDpSlave : S7Kind::DpEntry;
    if (CfgLineStartsWith(line, "IOSUBSYSTEM")) {
        // The slot entries that BuildProfinetCfg writes carry the GSDML file name too; the missing
        // SLOT tells the device line from them.
        if (containsAfterFirst(line, "\"GSDML-V") && containsAfterFirst(line, "-Valtaro-QZV-")
            && containsAfterFirst(line, "<DAP") && line.find("SLOT") == std::string::npos)
            return S7Kind::TerminalIoDevice;
        return S7Kind::IoEntry;
    }
    return S7Kind::Other;
}

void S7CfgRecord::ParseHeader(int &number, int &address, std::string &text) const
{
    // Set first, because an early return below leaves what was not reached at these values; number
    // can be valid while address is still -1.
    number = -1;
    address = -1;
    text.clear();
    if (lines.empty() || kind < 1 || kind > 4)
        return;
    const std::string &line = lines.front();
    const bool io = kind == S7Kind::TerminalIoDevice || kind == S7Kind::IoEntry;
    const std::string keyword = io ? "IOSUBSYSTEM" : "DPSUBSYSTEM";
    const std::string addressKeyword = io ? "IOADDRESS" : "DPADDRESS";
    const std::size_t comma = line.find(',', keyword.size());
    if (!CfgLineStartsWith(line, keyword) || comma == std::string::npos)
        return;
    number = decimalBetween(line, keyword.size(), comma);
    const std::size_t at = line.find(addressKeyword, comma + 1);
    if (at == std::string::npos)
        return;
    const std::size_t from = at + addressKeyword.size();
    const std::size_t next = line.find(',', from);
    if (next == std::string::npos)
        return;
    address = decimalBetween(line, from, next);
    const std::size_t lastComma = line.rfind(',');
    const std::size_t open = line.find('"', lastComma + 1);
    if (open == std::string::npos)
        return;
    const std::size_t close = line.find('"', open + 2);
    if (close == std::string::npos)
        return;
    text = line.substr(open + 1, close - open - 1);
}

void S7CfgRecord::GetNumbers(int &number, int &address) const
{
    std::string text;
    ParseHeader(number, address, text);
}

std::string S7CfgRecord::GetMasterSystemText() const
{
    if (kind != S7Kind::TerminalDpSlave && kind != S7Kind::TerminalIoDevice)
        return {};
    int number = -1, address = -1;
    std::string text;
    ParseHeader(number, address, text);
    return plat::format("Mastersystem Nr. %d, Adr. %d:%s", number, address, text.c_str());
}
