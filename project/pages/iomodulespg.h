/*
 * Plugs the IO module records into CLibraryListPage: the base drives loading, sorting, selection
 * and the buttons, and calls these overrides for the data and the library work. Records travel as
 * untyped pointers, so an override has to treat them as the type RecordAt returns.
 */
#pragma once
// Library sheet, IO Modules (dialog 381): the IO module descriptions installed for one controller
// type, with Install, Deinstall and Extract; the terminal's own controller type shows a notice.

#include "project/pages/librarylistpage.h"

struct IoModuleInfo;

class CIOModulesPg : public CLibraryListPage
{
    Q_OBJECT
public:
    CIOModulesPg();
    ~CIOModulesPg() override;

    static void SetPageType(const std::string &type);
    QLabel *Notice() const { return m_notice; }

    void OnColumnClick(int column) override;

public Q_SLOTS:
    void OnInstall() override;

protected:
    void LoadRecords() override;
    void FreeRecords() override;
    int RecordCount() const override;
    // The base keeps the returned pointer in its row list, so it must stay valid until
    // FreeRecords.
    const void *RecordAt(int index) const override;
    std::string ColumnText(const void *record, int column) const override;
    int CompareRecords(const void *a, const void *b, int column) const override;
    // The base draws the drive icon for 8 alone; 7 gives the plain file icon.
    int ImageIndex() const override { return 7; }
    void OnFilled() override;
    void OnSelectionChanged() override;
    int StretchColumn() const override;

    std::optional<std::string> ReplacedName(const void *record, const std::string &path) const override;
    std::string RecordTitle(const void *record) const override;
    std::string RecordFileName(const void *record) const override;
    int InstallRecord(const std::string &path) override;
    int RemoveRecord(const void *record) override;
    void ExtractRecord(const void *record, const std::string &path) override;

private:
    bool isTerminalType() const;
};
