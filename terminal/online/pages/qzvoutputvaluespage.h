#pragma once
// The fail-safe and idle pages: what the terminal does with a module's outputs when it loses its
// fieldbus (fail safe) or when the controlling program stops (idle mode). The terminal-wide mode
// in a combo box and, for mode 2, a value of its own per output channel. The two pages are one
// design that differs in the channel fields, masks, texts and the document's mode accessors.

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CPropListCtrl;
class QComboBox;
class QPushButton;
struct ChannelEntry;
struct ModuleRecord;
struct NMHDR;
struct PropListNode;

class CQZVOutputValuesPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    ~CQZVOutputValuesPage() override;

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
    // Stores value into an output's field (cut to the channel's width); false when refused.
    bool SetOutputValue(int output, std::uint64_t value);
    // Sets every 1-bit output's value from the bits of a mask (the outputs heading's hex editor).
    void SetGroupMask(std::uint64_t mask);

    CPropListCtrl *Grid() const { return m_grid; }
    QComboBox *ModeBox() const { return m_mode; }
    QPushButton *ClearButton() const { return m_clear; }
    const ChannelEntry *PageTable() const { return m_copy.data(); }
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
    void copyFromDocument();
    void buildRows();
    void updateStateImages();
    int channelFormat(const ChannelEntry &entry) const;
    std::uint64_t groupMask() const;

    const bool m_failSafe;
    QComboBox *m_mode = nullptr;
    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    PropListNode *m_group = nullptr;
    std::vector<ChannelEntry> m_copy; // the outputs of the record's table
    const ChannelEntry *m_knownTable = nullptr;
    int m_knownOutputs = -1;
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
