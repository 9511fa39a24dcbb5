// Operand texts from users and files: the parser, the normaliser and the CSV names.
#include "project/hostoperands.h"
#include "project/operand.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The lowest bit of the first byte picks the mnemonic set, and the remaining bytes are the
    // operand text.
    MnemonicSet = (data[0] & 1) ? 2 : 1;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    char display[256], canonical[256], qualifier[256], a[256], b[256], c[256];
    int word = 0, bit = 0, subBit = 0, type = 0;
    ParseOperand(text.c_str(), display, &word, &bit, &subBit, &type, qualifier);
    for (int allowIndex = 0; allowIndex < 2; ++allowIndex) {
        // The canonical form is used only after the normaliser accepted the text; it is then
        // parsed and formatted in its turn, with and without an index allowed.
        if (NormalizeOperand(text.c_str(), canonical, allowIndex)) {
            ParseOperand(canonical, display, &word, &bit, &subBit, &type, qualifier);
            FormatOperand(canonical, a, b, c);
        }
    }
    FormatOperand(text.c_str(), a, b, c);
    IsValidSymbol(text.c_str());
    IsWordOperand(text.c_str());
    IsKnownOperand(text.c_str());
    KeywordFromDisplay(text.c_str());
    KeywordToDisplay(text.c_str());
    // MnemonicSet is global and outlives the call, so it is put back to 1 for the next input.
    MnemonicSet = 1;
    return 0;
}
