#pragma once
// Compiles the IO scan scripts of a project's IO modules (the ";$CE" input and ";$CA" output
// sections of each module's description file) into the 8-byte scan commands of the input and
// output scan tables of the run file.

#include "projectbuild/buildcontext.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScanCommand
{
    std::uint16_t opcode = 0;
    std::uint32_t operand1 = 0;
    std::uint16_t operand2 = 0;
};

// The values of a module entry that the script's macros stand for.
struct IoScanMacros
{
    std::uint32_t address = 0; // addr: the address-line entry of the switch position
    int inputWord = 0;         // ew (eb = 2 * ew)
    int outputWord = 0;        // aw (ab = 2 * aw)
};

// One command line of a section; false when it does not parse. Blank and comment lines must be
// passed over by the caller.
bool ParseIoScanLine(std::string_view line, const IoScanMacros &macros, ScanCommand &command);
// The numbers of an address line from its first "$" on; false when one does not parse or there is
// none.
bool ParseIoScanAddressList(std::string_view text, std::vector<std::uint32_t> &addresses);

class IoScanCompiler
{
public:
    static constexpr std::size_t kMaxCommands = 1000;

    void clear();
    // One module entry for one direction: fileName is the description file in the run-time library
    // folder, parameters "switch position,input word,output word". Errors are counted and posted.
    void compile(const ScriptBuildContext &context, const std::string &fileName, const std::string &parameters,
                 bool input);
    // The same on the text of a description file (for tests and the fuzz target).
    void compileText(const ScriptBuildContext &context, std::string_view text, int switchPosition, int inputWord,
                     int outputWord, bool input);

    const std::vector<ScanCommand> &table(bool input) const { return input ? m_input : m_output; }
    // True once any command was stored since the last clear.
    bool ioScanPresent() const { return m_present; }
    // The payload of a scan-table record: 8 bytes per command, little-endian.
    static std::vector<std::uint8_t> Encode(const std::vector<ScanCommand> &table);

private:
    std::vector<ScanCommand> m_input;
    std::vector<ScanCommand> m_output;
    bool m_present = false;
};
