#pragma once
// Dialog 605 "Actual-Nominal-Comparison": one row per slot whose uploaded (actual) module differs
// from the document's (nominal) one and a row for the system settings, each with its note and
// ticked for taking over; three check boxes choose which actual settings are kept; Apply writes
// the ticked rows into the document. A row's "..." button opens the difference report.

#include "terminal/model/qzvactnomcompare.h"

#include "platform/wintypes.h"

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPropListCtrl;
class CQZVKonfDoc;
class QCheckBox;
class QLabel;
class QPushButton;
struct ModuleRecord;
struct NMHDR;

struct ParamItem;

class CQZVActNomDlg : public QDialog
{
    Q_OBJECT

public:
    // State images of a row: taken over, left.
    static constexpr int kImageTake = 4;
    static constexpr int kImageLeave = 5;

    explicit CQZVActNomDlg(QWidget *parent = nullptr);
    ~CQZVActNomDlg() override;

    // Filled by the caller before the dialog runs.
    bool m_takeParameters = true;
    bool m_takeMapping = true;
    bool m_takeIdleFailSafe = true;
    bool m_compareIdle = true;
    bool m_compareFailSafe = true;
    CQZVKonfDoc *m_pDoc = nullptr;
    ModuleRecord **m_actual = nullptr; // 48, owned by the caller
    const std::uint8_t *m_actualSysData = nullptr;
    const std::uint8_t *m_actualTraceParams = nullptr;
    int m_descriptionCount = 0;
    const ParamItem *m_descriptions = nullptr;

    // The rows as shown (take = ticked).
    std::vector<QZVActNomRow> GetRows() const;
    CPropListCtrl *GetList() const { return m_list; }
    // Toggles a row's tick (what a click on its state image does).
    void ToggleRow(int row);
    // Opens the report of a row; the report's result (-1 when it could not be built).
    int OpenReport(int row);
    // Slots whose actual module Apply could not insert (their nominal module stayed).
    const std::vector<int> &GetRefusedSlots() const { return m_refused; }

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnInitDialog();
    // Fits the columns into the list's width: the module columns give way first, so that the
    // note and its "..." button stay in full view.
    void fitColumns();
    LRESULT OnNotify(NMHDR *header);
    int RowSlot(int row) const;

    CPropListCtrl *m_list = nullptr;
    QLabel *m_static = nullptr;
    QCheckBox *m_parametersBox = nullptr;
    QCheckBox *m_mappingBox = nullptr;
    QCheckBox *m_idleBox = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    std::unique_ptr<CQZVActNomCompare> m_compare;
    std::vector<QZVActNomRow> m_rows;
    std::vector<int> m_refused;
    std::string m_cell;
    bool m_initialised = false;
    std::vector<int> m_wantedWidths; // per column, wide enough for header and contents
    int m_minColumnWidth = 0;
    bool m_fitting = false;
};
