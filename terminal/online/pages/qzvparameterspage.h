#pragma once
// The parameters of one module, or the terminal's system parameters, as a tree of named values
// edited in place by the editor of each parameter's format. Defaults, Load and Save of a ".param"
// file, the raw bytes in the hex editor; online it reads the terminal and writes on Apply.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPropListCtrl;
class QPushButton;
class TwoChannelModule;
struct ModuleRecord;
struct NMHDR;
struct ParamItem;
struct PropListNode;
struct QZVItemEdit;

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
    // The module image copy the force, idle and fail-safe pages see before Apply; filled from the
    // record here already when the page has not been shown yet.
    std::uint8_t *ImageCopy();
    const std::uint8_t *EditableMask() const { return m_editable; }

    CPropListCtrl *Grid() const { return m_grid; }
    void FillGrid();
    // The row of an item number, -1 when none.
    int FindItemRow(int number) const;
    // Stores a value into the item of a row as the grid's end of an edit would (for scripted use).
    bool SetRowValue(int row, std::uint64_t value);
    // An edit of a row's value cell through the page's own begin and end handlers: begin, enter
    // the value into the grid, end. False when refused at either end.
    bool EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter);
    // A counter module's channel row ("Ch0", "Ch1") and its extended-setting rows.
    PropListNode *CounterChannelRow(int channel) const { return channel == 0 || channel == 1 ? m_channelRows[channel] : nullptr; }
    PropListNode *ExtendedRow(int channel, int id) const;
    std::string CellText(PropListNode *node, int column);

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
    void addChild(ParamItem *child, bool readOnly, PropListNode *row, PropListNode *parent, int image);
    void placeItem(ParamItem *item, PropListNode *inputs, PropListNode *outputs, PropListNode *lines[4],
                   const ParamItem *uploaded, bool catalogued, int image);
    void freeItems();
    void updateStateImages();
    std::string rowName(const ParamItem &item) const;
    void refreshView();
    bool isExtendedRow(const PropListNode *node) const;
    // Shows the rows a counter module's channel types and modes call for, hides the others.
    void showCounterRows();
    // After a list choice on a counter module: a mode choice the channel type no longer allows
    // falls back to 4.
    void checkCounterChoices();
    // The item's value as the shared editors see it in the page's copies.
    QZVItemEdit itemEdit(const ParamItem *item);
    // After a value went into the copies: the counter's rules, the page's modified mark, the view.
    void valueStored();
    bool beginEdit(PropListNode *node);
    // Shows why a value is refused.
    bool endEdit(PropListNode *node);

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
    // Counter modules: the helper over the page's copies, the channel rows, and the children that
    // wait for them while the grid is filled.
    std::unique_ptr<TwoChannelModule> m_counter;
    PropListNode *m_channelRows[2] = {};
    std::vector<std::pair<ParamItem *, int>> m_channelChildren;
    std::string m_cell;
};
