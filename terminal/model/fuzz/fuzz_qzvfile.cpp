// The .qzv load path: a configuration file opened by the document, its modules copied as
// clipboard text and the document saved again.
#include "terminal/model/fuzz/fuzzsetup.h"

#include "terminal/model/modulerecord.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    modelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = modelfuzz::writeInput("fuzz.qzv", data, size);
    if (path.empty())
        return 0;
    CQZVKonfDoc doc;
    if (!doc.OnOpenDocument(path))
        return 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
        doc.CopyModulesText(slot);
    doc.FindMasterSlot();
    doc.OnSaveDocument(path + ".saved.qzv");
    CQZVKonfDoc again;
    again.OnOpenDocument(path + ".saved.qzv");
    return 0;
}
