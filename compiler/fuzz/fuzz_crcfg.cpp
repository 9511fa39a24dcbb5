// The fieldbus configuration CR.CFG over arbitrary bytes, queried for every module and word.
#include "compiler/fieldbusconfig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FieldbusConfig config;
    config.loadBytes(data, size);
    int inside = 0;
    for (int module = -1; module <= FieldbusConfig::kModules; ++module) {
        for (int index = -2; index < 130; index += 3) {
            inside += config.isOperandConfigured("EW", module, index);
            inside += config.isOperandConfigured("aw", module, index);
        }
        inside += config.hasModule(module) + config.kindByte(module);
    }
    return inside < 0;
}
