#pragma once
// The fail-safe and idle pages: what the terminal does with a module's outputs when it loses its
// fieldbus (fail safe) or when the controlling program stops (idle mode). The terminal-wide mode
// in a combo box and, for mode 2, a value of its own per output channel. The two pages are one
// design that differs in the channel fields, masks, texts and the document's mode accessors. A
// counter module shows the value rows of its two output channels.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"
#include "terminal/model/modulerecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPropListCtrl;
class QComboBox;
class QPushButton;
class TwoChannelModule;
struct ChannelEntry;
struct ModuleRecord;
struct NMHDR;
struct PropListNode;

class CQZVOutputValuesPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    ~CQZVOutputValuesPage() override;

    // The parameter image the sheet's parameters page edits (null: the record's).
    std::uint8_t *m_pParamImage = nullptr;

    bool OnSetActive() override;
    bool HandlesRefresh() const override { return m_bOnline != 0; }
    void OnRefresh() override;
    bool OnApply() override;
    void OnReset() override;
    void Reinit() override;
    // Clears the table (online: in the terminal first); false when the terminal refused.
    bool OnClearTable();
    void OnModeChange(int mode);

    // Scripted edits, as the grid's would do them.
    void SetMode(int mode);
    bool ToggleFlag(int output);
    // The edited number (in the unit's steps) into an output's field through the scaled value
    // store; false when refused (the reason shown).
    bool SetOutputValue(int output, std::int64_t value);
    // Sets every 1-bit output's value from the bits of a mask (the outputs heading's hex editor).
    void SetGroupMask(std::uint64_t mask);

    CPropListCtrl *Grid() const { return m_grid; }
    QComboBox *ModeBox() const { return m_mode; }
    QPushButton *ClearButton() const { return m_clear; }
    // The page copy of the channel table (inputs first, then outputs).
    const ChannelEntry *PageTable() const { return m_copy.data(); }
    const ChannelEntry *OutputEntry(int output) const;
    // A counter module's output value row (channel 0/1, value kind), or null.
    PropListNode *CounterRow(int channel, int kind) const;
    void ClickStateImage(PropListNode *node);
    // The digital outputs heading (null when the outputs are not 1 bit wide), the mark its value
    // cell shows (-1 without a heading) and a click on that mark: every flag set when none is,
    // else every flag cleared; false while the table is off.
    PropListNode *GroupRow() const { return m_group; }
    int GroupMark() const;
    bool ClickGroupMark();
    int ValueColumn() const { return m_valueColumn; }
    // An edit of a row's value cell: begin, enter the value into the grid, end.
    bool EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter);
    // A cell's text; -1: the value column.
    std::string CellText(const PropListNode *node, int column = -1) const;
    // The text the value cell of an output shows.
    std::string OutputText(int output) const;

protected:
    CQZVOutputValuesPage(int dialogId, const QString &caption, bool failSafe, QWidget *parent);
    void OnInitDialog() override;

private:
    LRESULT onNotify(NMHDR *header);
    ModuleRecord *record() const;
    int documentMode() const;
    void setDocumentMode(int mode);
    int &flagOf(ChannelEntry &entry) const;
    std::int64_t &valueOf(ChannelEntry &entry) const;
    int flagOf(const ChannelEntry &entry) const { return flagOf(const_cast<ChannelEntry &>(entry)); }
    std::int64_t valueOf(const ChannelEntry &entry) const { return valueOf(const_cast<ChannelEntry &>(entry)); }
    const std::uint8_t *paramImage() const;
    void copyFromDocument();
    bool needsRebuild() const;
    void buildRows();
    void updateStateImages();
    int channelFormat(const ChannelEntry &entry) const;
    std::uint64_t groupMask() const;
    std::uint64_t groupFlagMask() const;
    bool isCounterRow(const PropListNode *node) const;
    ChannelEntry *outputOf(const PropListNode *node);
    ChannelEntry *counterEntry(const PropListNode *node) const;
    bool beginEdit(PropListNode *node);
    bool endEdit(PropListNode *node);
    int valueSet() const;

    const bool m_failSafe;
    QComboBox *m_mode = nullptr;
    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    PropListNode *m_group = nullptr;
    // Columns: an interface module has the module column in front (-1 otherwise).
    int m_kvrColumn = -1, m_nameColumn = 0, m_valueColumn = 1;
    std::vector<ChannelEntry> m_copy; // the record's table
    std::unique_ptr<TwoChannelModule> m_counter;
    int m_counterTypes[2] = {-1, -1};
    const ChannelEntry *m_knownTable = nullptr;
    int m_knownInputs = -1;
    int m_knownOutputs = -1;
    KvrEntry m_knownKvr[16] = {}; // the line table when the rows were built
    std::string m_cell;
};

class CQZVFailPage : public CQZVOutputValuesPage
{
    Q_OBJECT
public:
    explicit CQZVFailPage(QWidget *parent = nullptr);
};

class CQZVIdlePage : public CQZVOutputValuesPage
{
    Q_OBJECT
public:
    explicit CQZVIdlePage(QWidget *parent = nullptr);
};
