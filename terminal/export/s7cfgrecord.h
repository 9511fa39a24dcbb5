#pragma once
// One block of a STEP 7 station configuration file (.cfg): its lines and its kind.

#include <string>
#include <vector>

// Block kinds by their first line.
namespace S7Kind {
constexpr int Other = 0;
constexpr int TerminalDpSlave = 1;  // DPSUBSYSTEM of the terminal's GSD file
constexpr int DpEntry = 2;          // another DPSUBSYSTEM line
constexpr int TerminalIoDevice = 3; // IOSUBSYSTEM of the terminal's GSDML device access point
constexpr int IoEntry = 4;          // another IOSUBSYSTEM line
} // namespace S7Kind

// True when the line's first characters are the keyword (case counts).
bool CfgLineStartsWith(const std::string &line, const std::string &keyword);
int ClassifyCfgLine(const std::string &line);

struct S7CfgRecord
{
    std::vector<std::string> lines;
    int kind = S7Kind::Other;

    // From the first line: master-system number, address and the last quoted text; -1, -1 and
    // empty for what is not found (and for kinds other than 1 to 4).
    void ParseHeader(int &number, int &address, std::string &text) const;
    void GetNumbers(int &number, int &address) const;
    // "Mastersystem Nr. %d, Adr. %d:%s" for kinds 1 and 3, else empty.
    std::string GetMasterSystemText() const;
};
