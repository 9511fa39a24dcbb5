#pragma once
// Library sheet, Drivers (dialog 380): the driver scripts installed for one controller type, with
// Install, Deinstall and Extract acting at once on the run-time library folder.

#include "project/pages/librarylistpage.h"

struct DriverInfo;

class CDriversPg : public CLibraryListPage
{
    Q_OBJECT
public:
    CDriversPg();
    ~CDriversPg() override;

    // The page's type before it is shown (the library command sets the project's type).
    static void SetPageType(const std::string &type);

protected:
    void LoadRecords() override;
    void FreeRecords() override;
    int RecordCount() const override;
    const void *RecordAt(int index) const override;
    std::string ColumnText(const void *record, int column) const override;
    int CompareRecords(const void *a, const void *b, int column) const override;
    int ImageIndex() const override { return 8; }
    int StretchColumn() const override { return 3; }

    std::optional<std::string> ReplacedName(const void *record, const std::string &path) const override;
    std::string RecordTitle(const void *record) const override;
    std::string RecordFileName(const void *record) const override;
    int InstallRecord(const std::string &path) override;
    int RemoveRecord(const void *record) override;
    void ExtractRecord(const void *record, const std::string &path) override;
};
