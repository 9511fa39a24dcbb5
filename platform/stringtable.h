#pragma once
// String tables keyed by number. Source files are UTF-8 text, one "number<TAB>text" line each
// ('#' starts a comment line, "\n", "\t" and "\\" are escapes); texts are held as Windows-1252.

#include "platform/export.h"
#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

class QString;

namespace plat {

class QZVPLATFORM_EXPORT StringTable
{
public:
    bool loadFile(const std::string &path);   // a file on disk
    bool loadResource(const QString &path);    // a Qt resource (":/...")
    void loadText(std::string_view utf8Text);
    bool contains(UINT id) const;
    std::string get(UINT id) const; // empty when missing
    void set(UINT id, std::string text);
    std::size_t size() const { return m_slots.size(); }

private:
    struct Slot
    {
        UINT id;
        std::size_t offset; // in m_texts
        std::size_t length;
    };
    const Slot *find(UINT id) const;
    void dropUnused();

    // The texts one after another in one buffer, found through slots sorted by id (one per id):
    // a table of hundreds of short texts costs two allocations instead of two per text.
    std::vector<Slot> m_slots;
    std::string m_texts;
    std::size_t m_unused = 0; // bytes of texts that were replaced
};

// The program's own table (the access library keeps its own).
QZVPLATFORM_EXPORT StringTable &programStrings();
QZVPLATFORM_EXPORT std::string LoadString(UINT id);

} // namespace plat
