#pragma once
// The module's diagnosis: its current error as a line of text and every channel that reports a
// diagnosis, with its number and text; interface modules list their channels below their lines.
// The document's merge of periodic refreshes refills the open page (FillDiagnosis).

#include "terminal/online/pages/qzvpropertysheet.h"

#include "platform/wintypes.h"

#include <string>

class CPropListCtrl;
class QLineEdit;
class QPushButton;
struct NMHDR;
struct PropListNode;

class CQZVDiagPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVDiagPage(QWidget *parent = nullptr);

    void FillDiagnosis();
    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    void OnTrace();

    CPropListCtrl *Grid() const { return m_grid; }
    QLineEdit *ErrorLine() const { return m_error; }
    std::string CellText(const PropListNode *node, int column);

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    LRESULT onNotify(NMHDR *header);
    void updateStateImages();
    std::string channelName(int number) const;
    std::string errorText(int code);

    CPropListCtrl *m_grid = nullptr;
    QLineEdit *m_error = nullptr;
    QPushButton *m_trace = nullptr;
    std::string m_cell;
};

// Opens (or brings up) the trace memory for the page's document and ends the page's sheet.
void OpenTraceFromPage(CQZVPropertyPage *page);
