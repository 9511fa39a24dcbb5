#pragma once
// A small kernel for object modules, run in unicorn: maps the module and an operand data area,
// fills the header's run-time fields, answers every service through a hooked stub and far-calls
// (16-bit) or calls (32-bit) the module once per cycle. Each stub also spoils the registers a
// service may destroy, so code that relies on them fails here.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct uc_struct;

// Header offsets of the kernel's service entries, as the calls record them.
constexpr int kCmpService = 36;
constexpr int kTimerService = 40;
constexpr int kCfmService = 44;
constexpr int kFuWrite = 56;
constexpr int kProgramService = 64;
constexpr int kGeneralService = 68;

struct ServiceCall
{
    int field = 0;              // header offset of the entry (36 CMP, 40 timer, ...)
    std::vector<uint16_t> args; // in push order
};

class KernelEmulator
{
public:
    KernelEmulator(const std::vector<uint8_t> &module, bool mode32);
    ~KernelEmulator();
    KernelEmulator(const KernelEmulator &) = delete;
    KernelEmulator &operator=(const KernelEmulator &) = delete;

    // One cycle; false (with error()) when the emulation failed or did not return.
    bool cycle();
    const std::string &error() const { return m_error; }

    // Operand data area.
    void setBit(int byte, int bit, bool on);
    bool bit(int byte, int bit) const;
    bool input(int word, int bit) const { return this->bit(2 * word + bit / 8, bit % 8); }
    void setInput(int word, int bit, bool on) { setBit(2 * word + bit / 8, bit % 8, on); }
    bool output(int word, int bit) const { return this->bit(512 + 2 * word + bit / 8, bit % 8); }
    void setOutputForTest(int word, int bit, bool on) { setBit(512 + 2 * word + bit / 8, bit % 8, on); }
    bool flag(int word, int bit) const { return this->bit(1024 + 2 * word + bit / 8, bit % 8); }
    void setFlag(int word, int bit, bool on) { setBit(1024 + 2 * word + bit / 8, bit % 8, on); }
    uint16_t word(int offset) const;
    void setWord(int offset, uint16_t value);
    uint16_t flagWord(int n) const { return word(1024 + 2 * n); }
    void setFlagWord(int n, uint16_t value) { setWord(1024 + 2 * n, value); }
    uint16_t header(int offset) const;
    // Network status bits of ladder modules (16-bit: far pointer at header 12).
    uint8_t networkBits(int byte) const;

    // Services.
    void setCycleStatus(uint8_t status) { m_cycleStatus = status; }
    void setFunctionUnit(int n, uint16_t value) { m_units[n] = value; }
    uint16_t functionUnit(int n) const;
    const std::vector<ServiceCall> &calls() const { return m_calls; }
    std::vector<ServiceCall> callsTo(int field) const;
    void clearCalls() { m_calls.clear(); }

private:
    static void onCode(uc_struct *uc, uint64_t address, uint32_t size, void *self);
    void service(uint64_t address);

    uc_struct *m_uc = nullptr;
    bool m_mode32 = false;
    std::string m_error;
    uint8_t m_cycleStatus = 1;
    std::map<int, uint16_t> m_units;
    std::vector<ServiceCall> m_calls;
    uint64_t m_moduleBase = 0;
    uint64_t m_dataBase = 0;
    uint64_t m_stubBase = 0;
    uint64_t m_returnAddress = 0;
    uint64_t m_recordBase = 0;
    uint64_t m_stackTop = 0;
};
