#pragma once
// Dialog 375 "Import Module from Library": lists the module files of a library folder with their
// descriptions and imports the chosen ones into the open project.

#include "project/dialogs/modulelibrarydlg.h"

#include <functional>

class QLabel;
struct ModuleEntry;

class CModuleImportDlg : public CModuleLibraryDlg
{
    Q_OBJECT

public:
    // The import of one file (path, language, text); the new entry or null. ImportModule unless set.
    using Importer = std::function<ModuleEntry *(const std::string &path, int language, const std::string &text)>;

    explicit CModuleImportDlg(QWidget *parent = nullptr);
    ~CModuleImportDlg() override;

    void SetImporter(Importer importer) { m_importer = std::move(importer); }
    // 0 compiled modules of the run-time library, 1 statement-list and 2 ladder sources of the
    // module library (set before running).
    void SetSelection(int selection) { m_selection = selection; }
    // The entry of the last imported module.
    ModuleEntry *GetImportedEntry() const { return m_importedEntry; }

    QLabel *InfoText() const { return m_info; }

public Q_SLOTS:
    void accept() override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void OnInitDialog() override;
    void Fill();
    void ShowInfo();
    int ListLanguage() const override { return m_selection + 1; }

    Importer m_importer;
    int m_selection = 0;
    ModuleEntry *m_importedEntry = nullptr;
    QLabel *m_info = nullptr;
};
