/*
 * Resolves the call file reader's entry by name on first use and caches the pointer; once the
 * failure flag is set, later calls return null without retrying.
 */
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
    if (auto entry = reinterpret_cast<Entry>(
            OpenLayerEntry({}, "libqzv_appcallfile.so", "qzvCallFileReader", failed, "Call files cannot be read")))
        reader = entry();
    return reader;
}
