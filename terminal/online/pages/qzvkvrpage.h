#pragma once
// The lines of a KVR interface module: four lines of up to four JZ modules each. Offline the user
// chooses each position's module type; a scan reads the actual lines from the terminal (offline it
// connects for that and lets the port go again); online "Teach" makes the terminal keep the
// current assignment as its nominal one.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"
#include "terminal/model/modulerecord.h"

#include <string>

class CPropListCtrl;
class QPushButton;
struct NMHDR;
struct PropListNode;

class CQZVKVRPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVKVRPage(QWidget *parent = nullptr);
    ~CQZVKVRPage() override;

    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override { OnScan(); }
    void OnReset() override;
    // Reads the lines from the terminal; false when nothing was taken.
    bool OnScan();
    // Saves the current assignment as the nominal one; true when the terminal took it.
    bool OnTeach();
    bool IsTeachEnabled() const;
    // Offline: a position's module type, as the drop-down list would set it.
    bool SetPositionIdent(int entry, int ident);

    CPropListCtrl *Grid() const { return m_grid; }
    const KvrEntry *Table() const { return m_table; }
    std::string CellText(const PropListNode *node, int column) const;
    // The catalogue's name of a JZ module ("#" when it has none); cached for the program's run.
    static const std::string &ModuleName(int ident);

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    LRESULT onNotify(NMHDR *header);
    ModuleRecord *record() const;
    void fillRows();
    void applyTable();
    void updateStateImages();

    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_teach = nullptr;
    QPushButton *m_scan = nullptr;
    KvrEntry m_table[kKvrEntries] = {};
    std::string m_cell;
};
