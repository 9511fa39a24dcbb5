/*
 * Fills the page that picks the program's language and whether HTML reports embed images.
 * FindLanguages gathers the built-in language and the matching language files as pairs of text and
 * suffix, named by LanguageText. OnInitDialog sorts only the displayed rows, and each row carries
 * an index into m_choices. DoDataExchange turns the selected row back into a suffix through that
 * index, so m_choices must keep its order once the list is filled.
 */
#include "app/cfgdirectory.h"

#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLocale>

#include <cstdio>

namespace {

// Primary language ids of Windows locale ids, for the languages the program is made in.
QLocale::Language languageOfLcid(unsigned long lcid)
{
    // The low ten bits of a locale id hold the primary language, the bits above them the regional
    // variant: 0x0809 & 0x3FF gives 0x09, English.
    switch (lcid & 0x3FF) {
    case 0x07: return QLocale::German;
    case 0x09: return QLocale::English;
    case 0x0A: return QLocale::Spanish;
    case 0x0C: return QLocale::French;
    case 0x10: return QLocale::Italian;
    case 0x13: return QLocale::Dutch;
    case 0x15: return QLocale::Polish;
    case 0x16: return QLocale::Portuguese;
    case 0x19: return QLocale::Russian;
    case 0x1D: return QLocale::Swedish;
    case 0x04: return QLocale::Chinese;
    case 0x11: return QLocale::Japanese;
    default: return QLocale::AnyLanguage;
    }
}

} // namespace

CCfgDirectory::CCfgDirectory()
    : CPropertyPage(320, QStringLiteral("General"))
{
}

std::string CCfgDirectory::LanguageText(const std::string &localeId, const std::string &name)
{
    unsigned long lcid = 0;
    // An empty, unparsable or zero locale falls through to the name; a valid one outside the table
    // above is shown as its raw text.
    if (!localeId.empty() && std::sscanf(localeId.c_str(), "0x%lx", &lcid) == 1 && lcid != 0) {
        const QLocale::Language language = languageOfLcid(lcid);
        if (language != QLocale::AnyLanguage)
            return plat::toAnsi(QLocale::languageToString(language));
        return localeId;
    }
    return name;
}

std::vector<LanguageChoice> CCfgDirectory::FindLanguages(const std::string &folder, const std::string &programName,
                                                         const std::string &ownVersion)
{
    std::vector<LanguageChoice> choices;
    const plat::StringTable &own = plat::programStrings();
    std::string text = LanguageText(own.get(6004), own.get(6001));
    choices.push_back({text.empty() ? programName + ".EXE" : text, {}});

    const QDir dir(plat::fromPath(folder));
    const QString prefix = plat::fromAnsi(programName);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
        // Seven is the three suffix characters plus the four of ".lng": for a program named Tool,
        // ToolDEU.lng has 4 + 7 = 11 characters and yields the suffix DEU.
        const QString name = file.fileName();
        // "<program>" followed by a three-character suffix and ".lng".
        if (name.size() != prefix.size() + 7 || !name.startsWith(prefix, Qt::CaseInsensitive)
            || !name.endsWith(QStringLiteral(".lng"), Qt::CaseInsensitive))
            continue;
        plat::StringTable table;
        // String 1 of the table must equal the program's version, ignoring case; a file that does
        // not load or differs is left out silently.
        if (!table.loadFile(plat::toPath(file.filePath())) || !plat::equalNoCase(table.get(1), ownVersion))
            continue;
        std::string label = LanguageText(table.get(6004), table.get(6001));
        choices.push_back({label.empty() ? plat::toAnsi(name) : label, plat::toAnsi(name.mid(prefix.size(), 3))});
    }
    return choices;
}

void CCfgDirectory::OnInitDialog()
{
    auto *layout = new QFormLayout(this);
    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("1087"));
    m_embed = new QCheckBox(QStringLiteral("Embed images in HTML file"), this);
    m_embed->setObjectName(QStringLiteral("1085"));
    layout->addRow(QStringLiteral("Language:"), m_languages);
    layout->addRow(m_embed);

    const std::string program = plat::toAnsi(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    const std::string ownVersion = GetProductVersion(plat::toPath(QCoreApplication::applicationFilePath()));
    m_choices = FindLanguages(plat::programFolder(), program, ownVersion);
    // Sorted by text; the item data indexes the choices.
    std::vector<int> order(m_choices.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Stable, so choices with equal texts keep their m_choices order and the built-in language
    // stays ahead of a file of the same name.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return plat::compareNoCase(m_choices[a].text, m_choices[b].text) < 0; });
    for (const int i : order)
        m_languages->addItem(plat::fromAnsi(m_choices[std::size_t(i)].text), i);
    // QComboBox selects the first row by itself when an empty list is filled; clearing that leaves
    // nothing selected if no suffix matches below.
    m_languages->setCurrentIndex(-1);
    // The language in use: the choice with the suffix that is active.
    for (int row = 0; row < m_languages->count(); ++row) {
        if (plat::equalNoCase(m_choices[std::size_t(m_languages->itemData(row).toInt())].suffix, m_resourceSuffix))
            m_languages->setCurrentIndex(row);
    }
}

bool CCfgDirectory::DoDataExchange(bool save)
{
    if (!save) {
        m_embed->setChecked(m_embedImages);
        return true;
    }
    m_embedImages = m_embed->isChecked();
    // With no row selected the stored suffix is kept, so confirming the page does not replace a
    // suffix that the list lacks.
    if (m_languages->currentIndex() >= 0)
        m_resourceSuffix = m_choices[std::size_t(m_languages->currentData().toInt())].suffix;
    return true;
}
