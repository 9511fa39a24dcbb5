#pragma once
// Helpers of the compiler tests: compile token text, take an object module apart, disassemble its
// code with capstone.

#include "compiler/backend.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace modcheck {

// The whole file as bytes (empty when it cannot be read).
inline std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint16_t word(const std::vector<uint8_t> &bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

inline uint32_t dword(const std::vector<uint8_t> &bytes, size_t at)
{
    return word(bytes, at) | (static_cast<uint32_t>(word(bytes, at + 2)) << 16);
}

// The code part of a module (between the header and the usage map).
inline std::vector<uint8_t> code(const std::vector<uint8_t> &module)
{
    const size_t end = word(module, 24);
    return std::vector<uint8_t>(module.begin() + 128, module.begin() + static_cast<long>(end));
}

// "mnemonic operands" per instruction, from code offset `from` to `to` (module offsets start 128).
std::vector<std::string> disassemble(const std::vector<uint8_t> &code, bool mode32, size_t from = 0,
                                     size_t to = SIZE_MAX);

// The same with every branch target written as "@<index of the target instruction>" ("@end" just
// behind the last one), so listings compare without addresses.
std::vector<std::string> listing(const std::vector<uint8_t> &code, bool mode32, size_t from = 0, size_t to = SIZE_MAX);

// The instructions of a program's own code: behind the module frame's resume part (or its
// prologue) and before the epilogue.
std::vector<std::string> body(const std::vector<uint8_t> &module, bool mode32);

// Compiles a statement-list token text for a 16-bit (YKV) or a 32-bit (WRV4) controller.
inline BackEndResult compile(const std::string &tokens, bool mode32 = false, const char *name = "ZU0P01V1",
                             const char *folder = "/nonexistent-project")
{
    return CompileTokenText(tokens, mode32 ? "WRV4" : "YKV", folder, name);
}

} // namespace modcheck
