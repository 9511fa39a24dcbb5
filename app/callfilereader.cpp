#include "app/callfile.h"

#include "app/application.h"
#include "app/layerlibrary.h"

const CallFileReader *GetCallFileReader()
{
    static const CallFileReader *reader = nullptr;
    static bool failed = false;
    if (reader || failed)
        return reader;
    using Entry = const CallFileReader *(*)();
    std::string reason;
    auto entry = reinterpret_cast<Entry>(ResolveLayerEntry({}, "libqzv_appcallfile.so", "qzvCallFileReader", reason));
    if (!entry) {
        failed = true;
        GetApp()->DoMessageBox("Call files cannot be read: " + reason, MB_ICONHAND);
        return nullptr;
    }
    reader = entry();
    return reader;
}
