#pragma once
// Forcing a module's channels: every input and output with its present process value and, while
// the terminal-wide force mode is on, a force value of its own. The page works on a copy and
// writes the force fields (and the force mode) on Apply.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CPropListCtrl;
class QCheckBox;
class QPushButton;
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
    bool SetForceValue(int channel, std::uint64_t value);
    void SetGroupForceValues(bool outputs, std::uint64_t mask);

    CPropListCtrl *Grid() const { return m_grid; }
    QCheckBox *ForceBox() const { return m_box; }
    const ChannelEntry *PageTable() const { return m_copy.data(); }
    std::string CellText(const PropListNode *node, int column) const;

protected:
    void OnInitDialog() override;

private:
    LRESULT onNotify(NMHDR *header);
    ModuleRecord *record() const;
    void buildRows();
    void updateStateImages();
    void updateModified();
    bool boxOn() const;
    int channelFormat(const ChannelEntry &entry) const;
    std::uint64_t groupMask(const PropListNode *group, bool force) const;

    QCheckBox *m_box = nullptr;
    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    PropListNode *m_inputsGroup = nullptr;
    PropListNode *m_outputsGroup = nullptr;
    std::vector<ChannelEntry> m_copy;
    bool m_channelsEdited = false;
    std::string m_cell;
};
