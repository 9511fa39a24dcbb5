// Module-record text as the clipboard and a configuration file's module lines carry it: parsed,
// written and parsed again, its parameter-item text, and pasted into a document.
#include "terminal/model/fuzz/fuzzsetup.h"

#include "terminal/model/modulerecord.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    modelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (ModuleRecord *rec = ParseModuleRecord(text.c_str())) {
        const std::string written = FormatModuleRecord(rec);
        if (ModuleRecord *copy = CopyModule(rec))
            FreeModule(copy);
        if (ModuleRecord *again = ParseModuleRecord(written.c_str()))
            FreeModule(again);
        FreeModule(rec);
    }
    if (ParamItem *item = ParseModuleParamItem(text.c_str()))
        FreeParamItem(item);
    CQZVKonfDoc doc;
    doc.OnNewDocument();
    doc.PasteModules(int(size % kSlotCount), text);
    return 0;
}
