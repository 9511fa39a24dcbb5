#pragma once
// The condition counters of a module: each counter with its current count and its limit; ticked
// counters are reset in the terminal by "Reset Selected Counters".

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

class CPropListCtrl;
class QPushButton;
struct ChannelEntry;
struct NMHDR;
struct PropListNode;

class CQZVConditionPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVConditionPage(QWidget *parent = nullptr);
    ~CQZVConditionPage() override;

    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    bool OnApply() override;
    void OnReset() override;
    // Resets the ticked counters; false when the terminal's module differs or the write failed.
    bool OnResetCounters();
    // Ticks or unticks the counter of a row.
    void ToggleMark(int row);

    CPropListCtrl *Grid() const { return m_grid; }
    std::string CellText(const PropListNode *node, int column) const;
    // The limit of counter i in a parameter image.
    static std::uint32_t CounterLimit(const std::uint8_t *image, int i);

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    LRESULT onNotify(NMHDR *header);
    void fillRows();
    void updateStateImages();

    CPropListCtrl *m_grid = nullptr;
    QPushButton *m_reset = nullptr;
    // One copy of a counter entry per row (its reset mark is the row's tick) and its limit.
    struct Row
    {
        std::unique_ptr<ChannelEntry> entry;
        std::int64_t limit = 0;
    };
    std::vector<Row> m_rows;
    std::string m_cell;
};
