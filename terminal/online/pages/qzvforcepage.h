#pragma once
// Forcing a module's channels: every input and output with its present process value and, while
// the terminal-wide force mode is on, a force value of its own. The page works on a copy and
// writes the force fields (and the force mode) on Apply. A counter module shows its two channels
// with one row per value; its packed entries are forced bit run by bit run.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPropListCtrl;
class QCheckBox;
class QPushButton;
class TwoChannelModule;
struct ChannelEntry;
struct ModuleRecord;
struct NMHDR;
struct PropListNode;

class CQZVForcePage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVForcePage(QWidget *parent = nullptr);
    ~CQZVForcePage() override;

    // The parameter image the sheet's parameters page edits (null: the record's): units and the
    // counter module's channel types are read from it, so its edits show here before Apply.
    std::uint8_t *m_pParamImage = nullptr;

    bool OnSetActive() override;
    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    bool OnApply() override;
    void OnReset() override;
    bool OnClearTable();
    void OnForceModeClick();
    // 1 copies the actual values only (a periodic refresh), 0 the whole table.
    void RefreshChannels(int actualOnly);

    // Scripted edits as the grid's would do them (channel index: inputs first, then outputs).
    void SetForceBox(int state);
    bool ToggleForce(int channel);
    // The edited number (in the unit's steps) into a channel's force value; false when refused.
    bool SetForceValue(int channel, std::int64_t value);
    void SetGroupForceValues(bool outputs, std::uint64_t mask);
    // A counter module's value row (inputs or outputs side, channel 0/1, value kind), or null.
    PropListNode *CounterRow(bool outputs, int channel, int kind) const;
    // A click on a row's check image.
    void ClickStateImage(PropListNode *node);
    // A click on the mark in a digital group's Force cell: any child forced clears them all,
    // else all are forced. False when the mark is not shown (box off, not a group).
    bool ClickGroupMark(PropListNode *group);
    // The digital group rows (null when that side is not a 1-bit group).
    PropListNode *GroupRow(bool outputs) const { return outputs ? m_outputsGroup : m_inputsGroup; }
    // An edit of a row's Force cell: begin, enter the value into the grid, end. False when
    // refused at either end.
    bool EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter);

    CPropListCtrl *Grid() const { return m_grid; }
    QCheckBox *ForceBox() const { return m_box; }
    int ForceColumn() const { return m_forceColumn; }
    const ChannelEntry *PageTable() const { return m_copy.data(); }
    std::string CellText(const PropListNode *node, int column) const;

protected:
    void OnInitDialog() override;

private:
    LRESULT onNotify(NMHDR *header);
    ModuleRecord *record() const;
    const std::uint8_t *paramImage() const;
    bool isCounter() const { return m_counter != nullptr; }
    bool isCounterRow(const PropListNode *node) const;
    ChannelEntry *channelOf(const PropListNode *node);
    const ChannelEntry *channelOf(const PropListNode *node) const;
    bool counterForced(const PropListNode *node) const;
    void resetCounter();
    void buildRows();
    // The box shows the document's force mode (after the rows were built and read).
    void showDocumentMode();
    void updateStateImages();
    void updateModified();
    void markEdited();
    bool boxOn() const;
    int boxState() const;
    bool isGroup(const PropListNode *node) const { return node && (node == m_inputsGroup || node == m_outputsGroup); }
    std::uint64_t groupFlagMask(const PropListNode *group) const;
    int groupMark(const PropListNode *group) const;
    void dropHeadingSelection();
    bool beginEdit(PropListNode *node);
    bool endEdit(PropListNode *node);

    QCheckBox *m_box = nullptr;
    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    PropListNode *m_inputsGroup = nullptr;
    PropListNode *m_outputsGroup = nullptr;
    // Columns: an interface module has the module column in front (-1 otherwise).
    int m_kvrColumn = -1, m_nameColumn = 0, m_processColumn = 1, m_forceColumn = 2;
    std::vector<ChannelEntry> m_copy;
    std::unique_ptr<TwoChannelModule> m_counter;
    int m_counterTypes[2] = {-1, -1};
    bool m_channelsEdited = false;
    std::string m_cell;
};
