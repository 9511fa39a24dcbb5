/*
 * Turns the machine code of a compiled module into text that tests can compare. disassemble prints
 * instructions with their absolute addresses, while listing replaces direct branch targets by
 * instruction indexes. body cuts the program's own part out of a module: it searches disassemble's
 * lines for frame instructions, turns line numbers into byte offsets and hands these to listing.
 * Code offsets start at 0 behind the 128-byte header but instruction addresses at 128, so
 * conversions add or subtract 128.
 */
#include "modulecheck.h"

#include <capstone/capstone.h>

namespace modcheck {

std::vector<std::string> disassemble(const std::vector<uint8_t> &code, bool mode32, size_t from, size_t to)
{
    std::vector<std::string> out;
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, mode32 ? CS_MODE_32 : CS_MODE_16, &handle) != CS_ERR_OK)
        return out;
    if (to > code.size())
        to = code.size();
    cs_insn *insn = nullptr;
    // The 0 asks for as many instructions as can be decoded. Capstone stops at the first bytes it
    // cannot read, so the result may end before to. from must not lie behind to, as the length is
    // unsigned.
    const size_t count = cs_disasm(handle, code.data() + from, to - from, from + 128, 0, &insn);
    for (size_t i = 0; i < count; ++i) {
        std::string text = insn[i].mnemonic;
        if (insn[i].op_str[0])
            text += std::string(" ") + insn[i].op_str;
        out.push_back(text);
    }
    cs_free(insn, count);
    cs_close(&handle);
    return out;
}

std::vector<std::string> listing(const std::vector<uint8_t> &code, bool mode32, size_t from, size_t to)
{
    std::vector<std::string> out;
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, mode32 ? CS_MODE_32 : CS_MODE_16, &handle) != CS_ERR_OK)
        return out;
    if (to > code.size())
        to = code.size();
    cs_insn *insn = nullptr;
    const size_t count = cs_disasm(handle, code.data() + from, to - from, from + 128, 0, &insn);
    for (size_t i = 0; i < count; ++i) {
        std::string mnemonic = insn[i].mnemonic;
        std::string ops = insn[i].op_str;
        // Only direct targets, printed as an address, are renamed; a jump through a register such
        // as "jmp ax" keeps its operand.
        const bool branch = (mnemonic[0] == 'j' || mnemonic == "call") && ops.rfind("0x", 0) == 0;
        if (branch) {
            const uint64_t target = std::stoull(ops, nullptr, 16);
            // This label stays when the target lies outside the range or inside an instruction.
            std::string label = "@?";
            if (target == insn[count - 1].address + insn[count - 1].size)
                label = "@end";
            for (size_t j = 0; j < count; ++j) {
                if (insn[j].address == target)
                    label = "@" + std::to_string(j);
            }
            ops = label;
        }
        out.push_back(ops.empty() ? mnemonic : mnemonic + " " + ops);
    }
    cs_free(insn, count);
    cs_close(&handle);
    return out;
}

std::vector<std::string> body(const std::vector<uint8_t> &module, bool mode32)
{
    const std::vector<uint8_t> all = code(module);
    const std::vector<std::string> lines = disassemble(all, mode32);
    // start: behind the resume jump, or behind the prologue of a module without one
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "jmp ax" || lines[i] == "jmp dword ptr [edi + 0x48]") {
            start = i + 1;
            break;
        }
        // The first pointer load of the prologue counts only until a resume jump turns up, which
        // overrides it and ends the search.
        if (start == 0 && (lines[i] == "lds si, ptr es:[di + 8]" || lines[i] == "mov esi, dword ptr [edi + 8]"))
            start = i + 1;
    }
    size_t end = lines.size();
    // Searched from the back, so the last stack release counts as the epilogue; without one the
    // body runs to the end.
    for (size_t i = lines.size(); i-- > start;) {
        if (lines[i] == "mov sp, bp" || lines[i] == "mov esp, ebp") {
            end = i;
            break;
        }
    }
    // re-list that range so branch targets become indexes within it
    csh handle = 0;
    cs_open(CS_ARCH_X86, mode32 ? CS_MODE_32 : CS_MODE_16, &handle);
    cs_insn *insn = nullptr;
    // The same bytes in the same mode decode to the same indexes as in lines, so start and end can
    // be looked up here.
    const size_t count = cs_disasm(handle, all.data(), all.size(), 128, 0, &insn);
    size_t from = 0, to = all.size();
    if (start < count)
        from = insn[start].address - 128;
    if (end < count)
        to = insn[end].address - 128;
    cs_free(insn, count);
    cs_close(&handle);
    return listing(all, mode32, from, to);
}

} // namespace modcheck
