#pragma once
// The terminal's system information values (read-only) and "Clear Force Table", which clears the
// force table of every module of the terminal.

#include "terminal/online/pages/qzvpropertysheet.h"

#include <cstdint>
#include <string>

class CPropListCtrl;
class QPushButton;
struct NMHDR;
struct PropListNode;

class CQZVInfoPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVInfoPage(QWidget *parent = nullptr);

    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    // Clears every force table of the terminal and reads the force state back; false when the
    // terminal refused or the exchange failed.
    bool OnClearForceTable();

    CPropListCtrl *Grid() const { return m_grid; }
    std::string CellText(const PropListNode *node, int column) const;

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    void fill();

    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    std::uint8_t m_info[16] = {};
    std::string m_cell;
};

// Reads the force mode and force tables of all modules and takes them into the document's records
// of the same modules; false when the upload failed.
bool ReadBackForceTables(QWidget *parent, class CQZVKonfDoc &doc);
