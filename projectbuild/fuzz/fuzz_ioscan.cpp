// IO scan script (an IO module description) compiled for both directions.
#include "projectbuild/ioscancompiler.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Compiles the same text at three positions for both directions, using one compiler object for all
// six calls, and aborts if either command table ends up above its limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    int errors = 0;
    ScriptBuildContext context;
    context.errorCount = &errors;
    IoScanCompiler compiler;
    for (int position : {0, 2, 15}) {
        compiler.compileText(context, text, position, 4, 6, true);
        compiler.compileText(context, text, position, 4, 6, false);
    }
    if (compiler.table(true).size() > IoScanCompiler::kMaxCommands
        || compiler.table(false).size() > IoScanCompiler::kMaxCommands)
        std::abort();
    // Encoding runs after the size check, on a table known to be within kMaxCommands.
    IoScanCompiler::Encode(compiler.table(true));
    return 0;
}
