// A controller's reply to an operand read, fed to a backup run that expects it.
#include "projectbuild/operandbackup.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string reply(reinterpret_cast<const char *>(data), size);
    if (ParseOperandValues(reply, kOperandsPerCommand).size() > std::size_t(kOperandsPerCommand))
        std::abort();
    // Flag words near the end of their range: the values must stay inside the group and the image.
    OperandBackupRun run(false, [](const std::string &) { return true; });
    for (int g = 2; g <= kOperandGroupCount; ++g)
        run.setRange(g, {false, 0, 0});
    run.setRange(1, {true, 9995, 9999});
    run.start();
    for (int i = 0; i < 8 && run.running(); ++i)
        run.onReply(0, reply);
    if (run.progress() > run.progressTotal() || run.image().size() != kOperandImageSize)
        std::abort();
    return 0;
}
