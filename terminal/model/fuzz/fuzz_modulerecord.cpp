// Module-record text as the clipboard and a configuration file's module lines carry it: parsed,
// written and parsed again, its parameter-item texts (alone and as a sub-entry), and pasted into
// a document.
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
    // A catalogue sub-entry, placed relative to a parent at the image's far end.
    ParamItem parent;
    parent.channel = 64;
    parent.byteOffset = kParamImageSize - 1 - int(size % 8);
    parent.bitOffset = int(size % 8);
    if (ParamItem *child = ParseParamItem(text.c_str(), &parent))
        FreeParamItem(child);
    if (ParamItem *top = ParseParamItem(text.c_str(), nullptr))
        FreeParamItem(top);
    CQZVKonfDoc doc;
    doc.OnNewDocument();
    doc.PasteModules(int(size % kSlotCount), text);
    return 0;
}
