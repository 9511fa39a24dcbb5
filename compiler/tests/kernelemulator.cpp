/*
 * Loads an object module into a unicorn x86 machine and runs it one call at a time, in 16-bit or
 * 32-bit form. The constructor maps memory, patches a copy of the module's header and points its
 * service entries at small return stubs. Each cycle() builds a call frame, starts the module and
 * checks where it stopped and what it left on the stack. While it runs, a code hook on the stubs
 * passes control to service(), which records the call and sets the result registers before the
 * stub returns. The data area and the function units keep their contents from one cycle to the
 * next.
 */
#include "kernelemulator.h"

#include <unicorn/unicorn.h>

#include <cstring>

namespace {

// Header offsets of the service entries and how many argument slots each one removes.
struct Service
{
    int field;
    int args;
};
// The position in this table fixes the stub address: entry i sits at i * 16, and service() divides
// to get back. Field 52 is entry 3, so its stub starts at offset 48.
constexpr Service kServices[] = {{36, 1}, {40, 2}, {44, 1}, {52, 1}, {56, 2}, {60, 0}, {64, 2}, {68, 1}};
constexpr int kStubSize = 16;
constexpr int kDataSize = 27298;
constexpr uint16_t kProgramNumber = 7; // word +34 of the caller's record

// 16-bit layout (segment:0 each)
constexpr uint16_t kModuleSeg = 0x1000;
constexpr uint16_t kDataSeg = 0x3000;
constexpr uint16_t kStubSeg = 0x5000;
constexpr uint16_t kReturnSeg = 0x6000;
constexpr uint16_t kRecordSeg = 0x6100;
constexpr uint16_t kNetworkBitsSeg = 0x6200;
constexpr uint16_t kStackSeg = 0x7000;

} // namespace

KernelEmulator::KernelEmulator(const std::vector<uint8_t> &module, bool mode32) : m_mode32(mode32)
{
    if (uc_open(UC_ARCH_X86, mode32 ? UC_MODE_32 : UC_MODE_16, &m_uc) != UC_ERR_OK) {
        m_error = "uc_open";
        m_uc = nullptr;
        return;
    }
    if (mode32) {
        m_moduleBase = 0x100000;
        m_dataBase = 0x200000;
        m_stubBase = 0x300000;
        m_returnAddress = 0x400000;
        m_recordBase = 0x410000;
        m_stackTop = 0x500000 - 0x100;
        uc_mem_map(m_uc, m_moduleBase, 0x20000, UC_PROT_ALL);
        uc_mem_map(m_uc, m_dataBase, 0x8000, UC_PROT_ALL);
        uc_mem_map(m_uc, m_stubBase, 0x1000, UC_PROT_ALL);
        // One mapping holds both the return address and the caller's record 0x10000 above it.
        uc_mem_map(m_uc, m_returnAddress, 0x20000, UC_PROT_ALL);
        uc_mem_map(m_uc, 0x480000, 0x80000, UC_PROT_ALL); // stack
    } else {
        uc_mem_map(m_uc, 0, 0x100000, UC_PROT_ALL);
        m_moduleBase = kModuleSeg * 16u;
        m_dataBase = kDataSeg * 16u;
        m_stubBase = kStubSeg * 16u;
        m_returnAddress = kReturnSeg * 16u;
        m_recordBase = kRecordSeg * 16u;
        m_stackTop = kStackSeg * 16u + 0xFFF0;
    }
    // The header is patched in a copy, so the caller's vector stays unchanged. The writes are not
    // range-checked: the module must have at least 72 bytes, because the entry at 68 takes four.
    std::vector<uint8_t> image = module;
    // run-time header fields: the data area and the service entries
    auto put16 = [&](size_t at, uint16_t v) {
        image[at] = static_cast<uint8_t>(v);
        image[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    // A 32-bit module gets a linear address, a 16-bit one a far pointer with the offset in the low
    // word and the segment in the high word, here 3000:0000.
    if (mode32)
        put32(8, static_cast<uint32_t>(m_dataBase));
    else
        put32(8, static_cast<uint32_t>(kDataSeg) << 16);
    if (!mode32)
        put32(12, static_cast<uint32_t>(kNetworkBitsSeg) << 16);
    // The page is filled with HLT, so a jump to a place that holds no stub stops the run, and
    // cycle() then finds the wrong end address.
    std::vector<uint8_t> stubs(0x1000, 0xF4);
    for (size_t i = 0; i < std::size(kServices); ++i) {
        const Service &s = kServices[i];
        const uint32_t offset = static_cast<uint32_t>(i * kStubSize);
        // The stub removes the arguments itself, as the callee: two slots are 8 bytes in 32-bit
        // code and 4 in 16-bit code. With no arguments the plain return form is used and the two
        // bytes after it are not reached.
        const int remove = s.args * (mode32 ? 4 : 2);
        uint8_t *stub = stubs.data() + offset;
        if (mode32) {
            put32(s.field, static_cast<uint32_t>(m_stubBase + offset));
            stub[0] = remove ? 0xC2 : 0xC3; // ret n / ret
        } else {
            put32(s.field, (static_cast<uint32_t>(kStubSeg) << 16) | offset);
            stub[0] = remove ? 0xCA : 0xCB; // retf n / retf
        }
        stub[1] = static_cast<uint8_t>(remove);
        stub[2] = 0;
    }
    uc_mem_write(m_uc, m_moduleBase, image.data(), image.size());
    uc_mem_write(m_uc, m_stubBase, stubs.data(), stubs.size());
    std::vector<uint8_t> record(64, 0);
    record[34] = kProgramNumber;
    uc_mem_write(m_uc, m_recordBase, record.data(), record.size());
    const uint8_t hlt = 0xF4;
    uc_mem_write(m_uc, m_returnAddress, &hlt, 1);
    uc_hook hook;
    // The hook keeps this pointer for as long as the engine lives, so the object must stay at its
    // address.
    uc_hook_add(m_uc, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(&KernelEmulator::onCode), this,
                m_stubBase, m_stubBase + 0xFFF);
}

KernelEmulator::~KernelEmulator()
{
    if (m_uc)
        uc_close(m_uc);
}

void KernelEmulator::onCode(uc_struct *uc, uint64_t address, uint32_t, void *self)
{
    (void)uc;
    static_cast<KernelEmulator *>(self)->service(address);
}

// Runs before the stub's return instruction executes, so the return address still lies on top of
// the stack with the arguments above it.
void KernelEmulator::service(uint64_t address)
{
    const size_t index = (address - m_stubBase) / kStubSize;
    if (index >= std::size(kServices) || (address - m_stubBase) % kStubSize != 0)
        return;
    const Service &s = kServices[index];
    ServiceCall call;
    call.field = s.field;
    // arguments in push order: the first pushed lies highest
    uint64_t sp = 0;
    if (m_mode32) {
        uint32_t esp = 0;
        uc_reg_read(m_uc, UC_X86_REG_ESP, &esp);
        sp = esp;
    } else {
        uint16_t ss = 0, spv = 0;
        uc_reg_read(m_uc, UC_X86_REG_SS, &ss);
        uc_reg_read(m_uc, UC_X86_REG_SP, &spv);
        sp = ss * 16u + spv;
    }
    const int slot = m_mode32 ? 4 : 2;
    const int returnSize = m_mode32 ? 4 : 4; // near eip / far ip:cs
    for (int i = s.args - 1; i >= 0; --i) {
        uint16_t value = 0;
        // With two arguments in 16-bit code the loop reads sp+6 and then sp+4. In 32-bit code it
        // reads esp+8 and then esp+4, and only the low 16 bits of each slot are kept.
        uc_mem_read(m_uc, sp + returnSize + static_cast<uint64_t>(i * slot), &value, 2);
        call.args.push_back(value);
    }
    m_calls.push_back(call);

    // what a service may destroy
    uint32_t garbage = 0xDEAD5A5A;
    for (int reg : {UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EDI})
        uc_reg_write(m_uc, reg, &garbage);
    if (!m_mode32) {
        uint16_t es = 0x0BAD;
        uc_reg_write(m_uc, UC_X86_REG_ES, &es);
    }
    uint32_t eflags = 0;
    uc_reg_read(m_uc, UC_X86_REG_EFLAGS, &eflags);
    // Inverting the flags, rather than setting fixed values, guarantees that each of the five
    // differs from what the module had before the call.
    eflags ^= 0x8C5; // CF, PF, ZF, SF, OF
    uc_reg_write(m_uc, UC_X86_REG_EFLAGS, &eflags);
    // Services without a result return this filler. Those with one replace only the bits that
    // carry it: 16 for a function unit, 8 for the cycle status, so code that uses wider parts of
    // EAX reads garbage.
    uint32_t eax = 0xBEEF0000 | 0x5A5A;
    switch (s.field) {
    case 52: // function-unit read
        eax = 0xBEEF0000u | functionUnit(call.args.at(0));
        break;
    case 56: // function-unit write: number and value (32-bit code: value and number)
        if (m_mode32)
            m_units[call.args.at(1)] = call.args.at(0);
        else
            m_units[call.args.at(0)] = call.args.at(1);
        break;
    case 60: // cycle status
        eax = 0xBEEF5A00u | m_cycleStatus;
        break;
    case 68: // general service: the new error word
        setWord(25760, call.args.at(0));
        break;
    default:
        break;
    }
    uc_reg_write(m_uc, UC_X86_REG_EAX, &eax);
}

bool KernelEmulator::cycle()
{
    // Returning before the error text is cleared keeps "uc_open" readable through error().
    if (!m_uc)
        return false;
    m_error.clear();
    if (m_mode32) {
        uint32_t esp = static_cast<uint32_t>(m_stackTop);
        const uint32_t frame[2] = {static_cast<uint32_t>(m_returnAddress), static_cast<uint32_t>(m_recordBase)};
        // The module must take its argument off when it returns: the frame's 8 bytes are then gone
        // and ESP is back at m_stackTop.
        esp -= sizeof frame;
        uc_mem_write(m_uc, esp, frame, sizeof frame);
        uc_reg_write(m_uc, UC_X86_REG_ESP, &esp);
        uint32_t spoil = 0x77777777;
        for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                        UC_X86_REG_EDI, UC_X86_REG_EBP})
            uc_reg_write(m_uc, reg, &spoil);
    } else {
        // far call with one far-pointer argument: [sp] ip, cs, argument offset, segment
        const uint16_t frame[4] = {0, kReturnSeg, 0, kRecordSeg};
        // SP starts at 0xFFE8. The far return takes 4 bytes and the argument another 4, which
        // gives the 0xFFF0 tested below.
        uint16_t sp = 0xFFF0 - sizeof frame;
        uc_mem_write(m_uc, kStackSeg * 16u + sp, frame, sizeof frame);
        uint16_t ss = kStackSeg, cs = kModuleSeg, zero = 0, other = 0x0BAD;
        uc_reg_write(m_uc, UC_X86_REG_SS, &ss);
        uc_reg_write(m_uc, UC_X86_REG_SP, &sp);
        uc_reg_write(m_uc, UC_X86_REG_CS, &cs);
        uc_reg_write(m_uc, UC_X86_REG_DS, &other);
        uc_reg_write(m_uc, UC_X86_REG_ES, &other);
        uc_reg_write(m_uc, UC_X86_REG_IP, &zero);
    }
    // Both addresses are linear, in 16-bit mode too. The last argument limits the run to 2000000
    // instructions; reaching it is not reported as an error, so an endless loop is caught by the
    // address check below.
    const uc_err err = uc_emu_start(m_uc, m_moduleBase, m_returnAddress, 0, 2000000);
    if (err != UC_ERR_OK) {
        uint64_t pc = 0;
        uc_reg_read(m_uc, UC_X86_REG_EIP, &pc);
        m_error = std::string("emulation: ") + uc_strerror(err) + " at " + std::to_string(pc);
        return false;
    }
    // Starts at zero because the register read fills only the low 4 or 2 bytes.
    uint64_t pc = 0;
    uc_reg_read(m_uc, m_mode32 ? UC_X86_REG_EIP : UC_X86_REG_IP, &pc);
    if (!m_mode32) {
        uint16_t cs = 0;
        uc_reg_read(m_uc, UC_X86_REG_CS, &cs);
        pc += cs * 16u;
    }
    if (pc != m_returnAddress) {
        m_error = "did not return (pc " + std::to_string(pc) + ")";
        return false;
    }
    // the module removed its argument and kept the stack balanced
    if (m_mode32) {
        uint32_t esp = 0;
        uc_reg_read(m_uc, UC_X86_REG_ESP, &esp);
        if (esp != m_stackTop) {
            m_error = "stack not balanced";
            return false;
        }
    } else {
        uint16_t sp = 0;
        uc_reg_read(m_uc, UC_X86_REG_SP, &sp);
        if (sp != 0xFFF0) {
            m_error = "stack not balanced";
            return false;
        }
    }
    // Only a completed cycle clears the status, so the initial 1 is seen up to the end of the
    // first successful cycle. A test that wants another value must set it again before each cycle.
    m_cycleStatus = 0;
    return true;
}

// Reads the byte, changes one bit and writes it back, so its neighbours keep their state. The
// offset counts from the start of the data area: output word 1, bit 9 is byte 515, bit 1.
void KernelEmulator::setBit(int byte, int bitNumber, bool on)
{
    uint8_t value = 0;
    uc_mem_read(m_uc, m_dataBase + byte, &value, 1);
    value = on ? (value | (1u << bitNumber)) : (value & ~(1u << bitNumber));
    uc_mem_write(m_uc, m_dataBase + byte, &value, 1);
}

bool KernelEmulator::bit(int byte, int bitNumber) const
{
    uint8_t value = 0;
    uc_mem_read(m_uc, m_dataBase + byte, &value, 1);
    return (value >> bitNumber) & 1;
}

uint16_t KernelEmulator::word(int offset) const
{
    uint16_t value = 0;
    uc_mem_read(m_uc, m_dataBase + offset, &value, 2);
    return value;
}

void KernelEmulator::setWord(int offset, uint16_t value)
{
    uc_mem_write(m_uc, m_dataBase + offset, &value, 2);
}

// Reads the emulated memory, so it shows the fields filled in by the constructor: in 16-bit mode
// offset 10 gives 0x3000, the data segment.
uint16_t KernelEmulator::header(int offset) const
{
    uint16_t value = 0;
    uc_mem_read(m_uc, m_moduleBase + offset, &value, 2);
    return value;
}

// A unit that was never written reads as 0, and the lookup adds no entry for it.
uint16_t KernelEmulator::functionUnit(int n) const
{
    auto it = m_units.find(n);
    return it == m_units.end() ? 0 : it->second;
}

// Returns copies in call order, collected over all cycles since the last clearCalls().
std::vector<ServiceCall> KernelEmulator::callsTo(int field) const
{
    std::vector<ServiceCall> out;
    for (const ServiceCall &call : m_calls) {
        if (call.field == field)
            out.push_back(call);
    }
    return out;
}

// A 32-bit module has no such area here, so the result is 0.
uint8_t KernelEmulator::networkBits(int byte) const
{
    uint8_t value = 0;
    if (!m_mode32)
        uc_mem_read(m_uc, kNetworkBitsSeg * 16u + static_cast<uint64_t>(byte), &value, 1);
    return value;
}
