#pragma once
// Preferences, General (dialog 320): the language of the program (its own texts or a language
// file of the same version beside it) and whether HTML reports embed their images.

#include "ui/propertypage.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

// A language the program can be shown in: its list text and its file suffix ("" = built in).
struct LanguageChoice
{
    std::string text;
    std::string suffix;
};

class CCfgDirectory : public CPropertyPage
{
    Q_OBJECT
public:
    CCfgDirectory();

    bool m_embedImages = true;
    std::string m_resourceSuffix;

    // The program's own language first, then every language file "<program>???.lng" in folder
    // whose version is ownVersion. Files are read as data.
    static std::vector<LanguageChoice> FindLanguages(const std::string &folder, const std::string &programName,
                                                     const std::string &ownVersion);
    // The name of a table's language: the locale of string 6004 ("0x0809"), else string 6001.
    static std::string LanguageText(const std::string &localeId, const std::string &name);

    QComboBox *LanguageList() const { return m_languages; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    std::vector<LanguageChoice> m_choices;
    QComboBox *m_languages = nullptr;
    QCheckBox *m_embed = nullptr;
};
