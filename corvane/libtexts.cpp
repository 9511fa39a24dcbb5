/*
 * Looks up the library's texts by id in per-language tables, each loaded on first use, with
 * English as the fallback.
 */
#include "corvane/libtexts.h"

#include "platform/codepage.h"

#include <QLocale>
#include <QString>

#include "platform/stringtable.h"

#include <mutex>

namespace corvane {

namespace {

const plat::StringTable &table(const char *language)
{
    static std::mutex mutex;
    static std::map<std::string, plat::StringTable> tables;
    std::lock_guard lock(mutex);
    auto it = tables.find(language);
    if (it == tables.end()) {
        plat::StringTable t;
        t.loadResource(QStringLiteral(":/corvane/strings_%1.txt").arg(QLatin1String(language)));
        it = tables.emplace(language, std::move(t)).first;
    }
    // Usable after the lock is released: map entries stay put when another language is added, and
    // none is erased.
    return it->second;
}

const char *currentLanguage()
{
    // Read anew on each call, so a changed default locale applies from the next lookup.
    switch (QLocale().language()) {
    case QLocale::German:
        return "de";
    case QLocale::French:
        return "fr";
    default:
        return "en";
    }
}

} // namespace

std::string LoadLibText(UINT id)
{
    std::string text = table(currentLanguage()).get(id);
    if (text.empty())
        text = table("en").get(id);
    // One byte is one character in Windows-1252, so the cut splits none.
    if (text.size() > 399)
        text.resize(399);
    return text;
}

QString libText(UINT id)
{
    return plat::fromAnsi(LoadLibText(id));
}

} // namespace corvane
