#pragma once
// The trace settings of the terminal (what the diagnosis trace records, when it starts and stops)
// as a table of named values from the catalogue's trace items.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CPropListCtrl;
class QPushButton;
struct NMHDR;
struct ParamItem;
struct PropListNode;

class CQZVTracePage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVTracePage(QWidget *parent = nullptr);
    ~CQZVTracePage() override;

    bool HandlesRefresh() const override { return m_bOnline != 0; }
    void OnRefresh() override;
    bool OnApply() override;
    void OnReset() override;
    void OnDefaults();

    CPropListCtrl *Grid() const { return m_grid; }
    const std::uint8_t *Copy() const { return m_copy; }
    std::uint8_t *MutableCopy() { return m_copy; }

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    LRESULT onNotify(NMHDR *header);
    void freeRows();
    void fitAndSelect();

    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_defaults = nullptr;
    std::vector<ParamItem *> m_items;
    std::uint8_t m_copy[8] = {};
    std::string m_cell;
};
