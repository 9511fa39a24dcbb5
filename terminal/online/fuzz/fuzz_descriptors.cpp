// The terminal's description blocks as the decoder reads them: a parameter description (the first
// two bytes give the parameter's number), a channel descriptor and a module's channel information.
#include "terminal/online/qzvdescriptors.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // An exact copy, so that a read past the end leaves the allocation.
    const std::vector<std::uint8_t> bytes(data + 2, data + size);
    ParamItem *item = NewParamItem();
    item->number = std::int16_t(data[0] | data[1] << 8);
    item->channel = data[0] % 130;
    ParseParamDescriptor(bytes.data(), bytes.size(), item);
    FreeParamItem(item);

    ModuleRecord *rec = CreateModuleFromIds(10, 0, data[0] % 17, 8 << (data[0] % 4), data[1] % 17, 1 + data[1] % 64);
    if (rec) {
        if (rec->channelTable) {
            ParseChannelDescriptor(bytes.data(), bytes.size(), &rec->channelTable[0]);
            DecodeChannelInformation(bytes.data(), bytes.size(), rec, data[1] % 48);
        }
        FreeModule(rec);
    }
    ClearCatalogSupplement();
    return 0;
}
