#pragma once
// The parameters of one module, or the terminal's system parameters, as a tree of named values
// edited in place by the editor of each parameter's format. Defaults, Load and Save of a ".param"
// file, the raw bytes in the hex editor; online it reads the terminal and writes on Apply.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CPropListCtrl;
class QPushButton;
struct ModuleRecord;
struct NMHDR;
struct ParamItem;
struct PropListNode;

class CQZVParametersPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVParametersPage(const QString &caption = QString(), QWidget *parent = nullptr);
    ~CQZVParametersPage() override;

    // The bus node's catalogue index for offline system parameters (-1: the document's items).
    int m_nCatalogSource = -1;

    bool OnSetActive() override;
    bool HandlesRefresh() const override { return m_bOnline != 0; }
    void OnRefresh() override;
    bool HandlesHex() const override { return true; }
    void OnHex() override;
    bool OnApply() override;
    void OnReset() override;
    void Reinit() override;
    void OnDefaults();
    // The ".param" file: false (with its message shown) when it is refused.
    bool LoadFile(const std::string &path);
    bool SaveFile(const std::string &path);
    void OnLoad();
    void OnSave();

    // The bytes the grid edits and how many of them there are.
    std::uint8_t *EditBytes() { return m_nModuleIndex < 0 ? m_system : m_image; }
    int EditSize() const;
    // The module image copy the force, idle and fail-safe pages see before Apply.
    std::uint8_t *ImageCopy() { return m_image; }
    const std::uint8_t *EditableMask() const { return m_editable; }

    CPropListCtrl *Grid() const { return m_grid; }
    void FillGrid();
    // The row of an item number, -1 when none.
    int FindItemRow(int number) const;
    // Stores a value into the item of a row as the grid's end of an edit would (for scripted use).
    bool SetRowValue(int row, std::uint64_t value);

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    LRESULT onNotify(NMHDR *header);
    ModuleRecord *record() const;
    void loadCopies();
    void computeDefaults();
    void markBits(const ParamItem &item);
    PropListNode *addItemRow(ParamItem *item, PropListNode *parent, int image);
    void addChildren(ParamItem *item, PropListNode *row, const ParamItem *uploaded, bool catalogued);
    void placeItem(ParamItem *item, PropListNode *inputs, PropListNode *outputs, PropListNode *lines[4],
                   const ParamItem *uploaded, bool catalogued, int image);
    void freeItems();
    void updateStateImages();
    std::string rowName(const ParamItem &item) const;
    void refreshView();

    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_defaultsButton = nullptr;
    int m_catalogIndex = -1;
    std::uint8_t m_editable[64] = {};
    std::uint8_t m_image[64] = {};
    std::uint8_t m_custom[128] = {};
    std::uint8_t m_customDefaults[128] = {};
    std::uint8_t m_imageDefaults[64] = {};
    std::uint8_t m_system[8] = {};
    std::uint8_t m_systemDefaults[8] = {};
    std::vector<ParamItem *> m_items; // the rows' items, owned
    std::string m_cell;
};
