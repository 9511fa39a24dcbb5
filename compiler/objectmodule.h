#pragma once
// The object module NAME.<target>.OBJ: a 128-byte header, the native code, the operand usage map
// (27298 bytes, the layout of the controller's operand data area), the CMP and CFM call tables
// (100 words each), and the fieldbus modules the code uses (a count and 4-byte entries).
//
// Header (little-endian; unlisted bytes 0):
//    0 EB 7E (short jump over the header)   2 language: 0 statement list, 1 ladder
//    4 39 (format)   6 processor mode: 2 = 16-bit, 258 = 32-bit code
//    8 operand data area (kernel)   12 network status bits (kernel)   16 compile time
//   20 networks   22 network status bytes   24 offset of the usage map   26 its size
//   28 resume offset   30 saved resume offset during a CMP call   32 result of the step's last
//   condition (flags image in the high byte)   34 current step number
//   36 CMP call   40 timer   44 CFM call   52 function-unit read   56 function-unit write
//   60 cycle status   64 program control   68 general service (service entries, kernel)
//   72 jump scratch of 32-bit code   104/108 fieldbus input/output image tables (kernel)
//  116 file offset of the step table's count word (the pad byte before it is not part of the
//      table), 0 without labels.
//
// Kernel calling convention (what generated code relies on and what a kernel must provide):
// - The module is entered with a far call (16-bit) / near call (32-bit) at offset 0 with one
//   4-byte argument, the caller's record (its word at +34 is the program number reported by a
//   parked step program); the module removes it (retf 4 / ret 4). It preserves every register
//   (16-bit: BP, SI, DI, DS pushed; 32-bit: pushad).
// - Services are called through the header entries: call far es:[di+x] (16-bit, ES:DI = header)
//   or call [edi+x] (32-bit). Arguments are pushed before the call, in the order the code pushes
//   them (16-bit: one word each; 32-bit: one dword each of which only the low 16 bits count, the
//   high half is undefined). The SERVICE removes its arguments (retf 2n / ret 4n).
// - A service may destroy AX/EAX (the result where it has one), BX, CX, DX, ES, DI and the flags;
//   it preserves SI/ESI, DS, BP/EBP and SP apart from removing its arguments. The code reloads
//   ES:DI / EDI from [bp-4] / [ebp-4] after every call and saves BX, CX, DX itself where they hold
//   live values.
// - A freshly loaded module has 0 in header words 28, 32 and 34; the cycle status service returns
//   AL bit 0 set in the first cycle after a (re)start of the program (start the step chain at its
//   first step) and clear in the cycles after it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace objmod {
constexpr int kHeaderSize = 128;
constexpr int kUsageMapSize = 27298;
constexpr int kCallTableEntries = 100;
constexpr int kFormat = 39;
constexpr int kMode16 = 2;
constexpr int kMode32 = 258;

// Header fields.
constexpr int kLanguage = 2;
constexpr int kFormatWord = 4;
constexpr int kProcessorMode = 6;
constexpr int kDataArea = 8;
constexpr int kNetworkBits = 12;
constexpr int kCompileTime = 16;
constexpr int kNetworkCount = 20;
constexpr int kNetworkBytes = 22;
constexpr int kUsageMapOffset = 24;
constexpr int kUsageMapSizeField = 26;
constexpr int kResume = 28;
constexpr int kSavedResume = 30;
constexpr int kStepResult = 32;
constexpr int kStepNumber = 34;
constexpr int kCmpService = 36;
constexpr int kTimerService = 40;
constexpr int kCfmService = 44;
constexpr int kFuReadService = 52;
constexpr int kFuWriteService = 56;
constexpr int kCycleStatusService = 60;
constexpr int kProgramService = 64;
constexpr int kGeneralService = 68;
constexpr int kJumpScratch = 72;
constexpr int kFieldbusInputs = 104;
constexpr int kFieldbusOutputs = 108;
constexpr int kStepTable = 116;

// Operand data area.
constexpr int kInputs = 0;
constexpr int kOutputs = 512;
constexpr int kFlags = 1024;
constexpr int kRegisters = 21024;
constexpr int kCounters = 21536;
constexpr int kPrograms = 23072;
constexpr int kTimers = 23200;
constexpr int kErrorWord = 25760;
constexpr int kFunctionUnits = 25762;
} // namespace objmod

struct FieldbusUse
{
    uint8_t module = 0;
    uint8_t type = 0;
    uint8_t inputBytes = 0;
    uint8_t outputBytes = 0;
};

class ObjectModule
{
public:
    ObjectModule() { clear(); }

    void clear();
    void setHeaderWord(int offset, uint16_t value);
    void setHeaderDword(int offset, uint32_t value);
    uint16_t headerWord(int offset) const;
    // Usage map: a bit operand ORs its mask, a word operand marks its whole word.
    void markBits(int byteOffset, uint8_t mask);
    void markWord(int offset);
    void markCall(bool cmp, int number);
    // Raises the used input or output byte count of a fieldbus module.
    void useFieldbus(int module, bool output, int bytes);

    const std::array<uint8_t, objmod::kHeaderSize> &header() const { return m_header; }
    const std::vector<uint8_t> &usageMap() const { return m_usage; }
    const std::array<uint16_t, objmod::kCallTableEntries> &cmpCalls() const { return m_cmp; }
    const std::array<uint16_t, objmod::kCallTableEntries> &cfmCalls() const { return m_cfm; }
    const std::array<FieldbusUse, objmod::kCallTableEntries> &fieldbus() const { return m_fieldbus; }

    // The whole file; typeByte(m) gives the fieldbus type byte of module m.
    template<class TypeByte>
    std::vector<uint8_t> serialize(const std::vector<uint8_t> &code, TypeByte typeByte)
    {
        for (int m = 1; m < objmod::kCallTableEntries; ++m) {
            m_fieldbus[m].module = static_cast<uint8_t>(m);
            m_fieldbus[m].type = typeByte(m);
        }
        return bytes(code);
    }

private:
    std::vector<uint8_t> bytes(const std::vector<uint8_t> &code) const;

    std::array<uint8_t, objmod::kHeaderSize> m_header{};
    std::vector<uint8_t> m_usage;
    std::array<uint16_t, objmod::kCallTableEntries> m_cmp{};
    std::array<uint16_t, objmod::kCallTableEntries> m_cfm{};
    std::array<FieldbusUse, objmod::kCallTableEntries> m_fieldbus{};
};
