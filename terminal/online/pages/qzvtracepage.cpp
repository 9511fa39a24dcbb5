/*
 * Shows the trace parameters as an editable two-column grid and moves them between the document,
 * the terminal and a working copy. Edits and defaults change only m_copy; OnApply writes it to the
 * document, after a download when online, and OnReset fills it from the document again. OnRefresh
 * uploads from the terminal into both. Grid rows store no text but ask onNotify for it, so a
 * repaint is enough to show changed bytes.
 */
#include "terminal/online/pages/qzvtracepage.h"

#include "terminal/online/pages/qzvitemvalues.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploadengine.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

CQZVTracePage::CQZVTracePage(QWidget *parent)
    : CQZVPropertyPage(601, PageQText(4074), parent)
{
    setObjectName(QStringLiteral("CQZVTracePage"));
}

CQZVTracePage::~CQZVTracePage()
{
    freeRows();
}

// Rows go before items because each node keeps a raw ParamItem pointer in its lParam; the page
// owns the items through m_items.
void CQZVTracePage::freeRows()
{
    if (m_grid)
        m_grid->DeleteAllItems();
    for (ParamItem *item : m_items)
        FreeParamItem(item);
    m_items.clear();
}

void CQZVTracePage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(), {});
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4035).c_str(), 25 * w);
    m_grid->InsertColumn(1, PageText(4036).c_str(), 25 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->SetWindowText(PageText(4075));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_defaults = new QPushButton(QStringLiteral("Defaults"), this);
    m_defaults->setObjectName(QStringLiteral("1004"));
    connect(m_defaults, &QPushButton::clicked, this, &CQZVTracePage::OnDefaults);
    row->addWidget(m_defaults);
    layout->addLayout(row);
    // Without a document the page ends here, before m_copy is filled or rows exist; OnAfterInit
    // then sees IsEnded() and starts no upload.
    if (!m_pDoc) {
        EndAtInit();
        return;
    }
    std::memcpy(m_copy, m_pDoc->m_traceParams, sizeof m_copy);
    // Numbers 1 to 31 are tried in turn; one with no catalogue entry or an entry that does not
    // parse gives no row, so a row index is not a parameter number.
    for (int k = 1; k <= 31; ++k) {
        const std::string entry = GetSystemTraceEntry(k);
        if (entry.empty())
            continue;
        ParamItem *item = ParseModuleParamItem(entry.c_str());
        if (!item)
            continue;
        // Stored before the row is inserted, so freeRows releases the item even if InsertItem
        // returns null.
        m_items.push_back(item);
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        lv.pszText = LPSTR_TEXTCALLBACK;
        lv.iImage = 6;
        lv.lParam = reinterpret_cast<LPARAM>(item);
        if (PropListNode *node = m_grid->InsertItem(&lv, TVI_ROOT, TVI_LAST)) {
            m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
            node->editorKind = QZVEditorKind(QZVItemFormat('T', *item));
            // Trigger-type items are shown without an editor.
            if (node->editorKind == PLE_TRIGGER)
                node->editorKind = PLE_NONE;
        }
    }
    m_defaults->setEnabled(!m_items.empty());
    fitAndSelect();
}

void CQZVTracePage::OnAfterInit()
{
    if (!IsEnded() && m_bOnline)
        OnRefresh();
}

void CQZVTracePage::fitAndSelect()
{
    m_grid->viewport()->update();
    if (m_grid->GetItemCount() == 0)
        return;
    FitGridColumn(m_grid, 0);
    FitGridColumn(m_grid, 1);
    m_grid->SelectItem(m_grid->GetItemNode(0));
}

LRESULT CQZVTracePage::onNotify(NMHDR *header)
{
    // Only the label and display-info notifications carry an item; the others are smaller.
    if (header->code != LVN_GETDISPINFOA && header->code != LVN_BEGINLABELEDITA
        && header->code != LVN_ENDLABELEDITA)
        return 0;
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
    // Two steps lead to the parameter: the notification's lParam is the grid node, and the node's
    // own lParam is the ParamItem set in OnInitDialog.
    auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
    const ParamItem *item = node ? reinterpret_cast<const ParamItem *>(node->item.lParam) : nullptr;
    QZVItemEdit edit;
    edit.letter = 'T';
    edit.item = item;
    edit.image = m_copy;
    edit.imageSize = int(sizeof m_copy);
    switch (header->code) {
    case LVN_GETDISPINFOA:
        if (!item)
            return 0;
        if (info->item.iSubItem == 0) {
            // A parameter without a catalogue text is labelled by its number, so number 7 reads
            // "T-7".
            m_cell = GetParamText('T', item->number);
            if (m_cell.empty())
                m_cell = PageFormat("T-%d", {item->number});
        } else {
            m_cell = QZVItemText(edit);
        }
        // The grid receives a pointer, not a copy, so the text sits in a member that outlives this
        // call; the next request overwrites it.
        info->item.pszText = m_cell.data();
        return 0;
    case LVN_BEGINLABELEDITA:
        // Returning 1 refuses the edit; only the value column can be edited.
        if (!item || info->item.iSubItem != 1)
            return 1;
        return QZVBeginItemEdit(m_grid, edit, node->editorKind) ? 0 : 1;
    case LVN_ENDLABELEDITA: {
        if (!info->item.pszText)
            return 0; // cancelled
        if (!item || info->item.iSubItem != 1)
            return 1;
        std::string why;
        if (!QZVEndItemEdit(m_grid, edit, node->editorKind, &why)) {
            if (!why.empty())
                PageMessage(why, 0x30);
            return 1;
        }
        SetModified(true);
        m_grid->viewport()->update();
        return 0;
    }
    default:
        return 0;
    }
}

void CQZVTracePage::OnDefaults()
{
    m_grid->SelectItem(nullptr);
    const ModuleRecord *master = m_pDoc ? m_pDoc->GetMasterModule() : nullptr;
    // With no master module the defaults are requested for catalogue index -1.
    GetTraceDefaults(master ? master->catalogIndex : -1, m_copy);
    SetModified(true);
    fitAndSelect();
}

void CQZVTracePage::OnRefresh()
{
    if (!m_pDoc)
        return;
    m_grid->SelectItem(nullptr);
    // Collected in a local buffer first, so a failed upload leaves both the document and m_copy as
    // they were.
    std::uint8_t bytes[8] = {};
    if (!RunPageUpload(this, 0x2000, -1, {}, [&](CQZVUploadEngine &e) {
            const std::uint32_t mode = std::uint32_t(e.m_traceMode);
            // Byte layout shared with OnApply: 0 to 3 hold the mode in host byte order, 4 the
            // trigger, 5 to 7 the definitions.
            std::memcpy(bytes, &mode, 4);
            bytes[4] = e.m_traceTrigger;
            std::memcpy(bytes + 5, e.m_traceDefinitions, 3);
        }))
        return;
    std::memcpy(m_pDoc->m_traceParams, bytes, sizeof bytes);
    std::memcpy(m_copy, bytes, sizeof m_copy);
    m_pDoc->SetModifiedFlag(true);
    // Document and working copy now match, so the page has nothing to apply although the document
    // itself has changed.
    SetModified(false);
    m_grid->setFocus();
    fitAndSelect();
}

bool CQZVTracePage::OnApply()
{
    if (!IsPageModified() || !m_pDoc)
        return CQZVPropertyPage::OnApply();
    // Online, the terminal is written first; if that fails the method returns false with the
    // document unchanged and the page still modified.
    if (m_bOnline) {
        CQZVDownloadDlg dlg(this);
        dlg.m_autoClose = 1;
        CQZVDownloadEngine &e = dlg.Engine();
        e.m_operationMask = 0x2000;
        e.m_moduleIndex = -1;
        std::uint32_t mode;
        std::memcpy(&mode, m_copy, 4);
        e.m_traceMode = int(mode);
        e.m_traceTrigger = m_copy[4];
        std::memcpy(e.m_traceDefinitions, m_copy + 5, 3);
        // An accepted dialog is not enough: the engine must also report outcome 1.
        if (dlg.DoModal() != QDialog::Accepted || e.Outcome() != 1)
            return false;
    }
    std::memcpy(m_pDoc->m_traceParams, m_copy, sizeof m_copy);
    m_pDoc->SetModifiedFlag(true);
    return CQZVPropertyPage::OnApply();
}

void CQZVTracePage::OnReset()
{
    // The grid is null until OnInitDialog has run.
    if (!m_grid || !m_pDoc)
        return;
    m_grid->SelectItem(nullptr);
    std::memcpy(m_copy, m_pDoc->m_traceParams, sizeof m_copy);
    SetModified(false);
    fitAndSelect();
}
