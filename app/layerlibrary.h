#pragma once
// Layers the first window does not need are libraries of their own, opened on first use from
// beside this library and kept loaded for the program's run: the hooks they install into the lower
// layers stay in use.

#include <string>

// Opens the layer's library (path, or when empty the file named fileName beside this library) and
// resolves its entry, which has C linkage. Null, with the loader's reason, when either fails.
void *ResolveLayerEntry(const std::string &path, const char *fileName, const char *entry, std::string &reason);

// ResolveLayerEntry for a layer that is tried once: when it fails, failed is set and the user is
// told "<unavailable>: <the loader's reason>".
void *OpenLayerEntry(const std::string &path, const char *fileName, const char *entry, bool &failed,
                     const std::string &unavailable);
