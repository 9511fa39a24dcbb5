#pragma once
// String tables keyed by number. Source files are UTF-8 text, one "number<TAB>text" line each
// ('#' starts a comment line, "\n", "\t" and "\\" are escapes); texts are held as Windows-1252.

#include "platform/export.h"
#include "platform/wintypes.h"

#include <map>
#include <string>
#include <string_view>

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
    std::size_t size() const { return m_texts.size(); }

private:
    std::map<UINT, std::string> m_texts;
};

// The program's own table (the access library keeps its own).
QZVPLATFORM_EXPORT StringTable &programStrings();
QZVPLATFORM_EXPORT std::string LoadString(UINT id);

} // namespace plat
