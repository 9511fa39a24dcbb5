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

} // namespace modcheck
