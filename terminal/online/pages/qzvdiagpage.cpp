/*
 * Shows a module's diagnosis code and lists the channels that report one. OnRefresh uploads the
 * module, copies just the diagnosis fields into the document's record and calls FillDiagnosis,
 * which rebuilds the grid from that record. Rows point straight at the record's channel entries,
 * so they are valid only while that table stays in place. Modules of type 195 get a tree of four
 * lines with their channels below; other modules get a flat list.
 */
#include "terminal/online/pages/qzvdiagpage.h"

#include "terminal/online/pages/qzvpagesupport.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// State images for rows with children; channel rows take theirs from DiagnosisStateImage.
constexpr int kDiagStateMinus = 6, kDiagStatePlus = 7;
}

void OpenTraceFromPage(CQZVPropertyPage *page)
{
    CQZVDocServices &services = CQZVDocServices::instance();
    if (!services.showTraceDialog || !page->m_pDoc)
        return;
    // The document pointer is taken before the sheet ends, so the trace dialog doesn't depend on
    // the page afterwards. With no trace dialog registered the sheet stays open.
    CQZVKonfDoc *doc = page->m_pDoc;
    page->EndSheet(QDialog::Accepted);
    services.showTraceDialog(*doc);
}

CQZVDiagPage::CQZVDiagPage(QWidget *parent)
    : CQZVPropertyPage(602, QStringLiteral("Diagnosis"), parent)
{
}

void CQZVDiagPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(CreateErrorTraceRow(this, m_error, m_trace));
    connect(m_trace, &QPushButton::clicked, this, &CQZVDiagPage::OnTrace);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(),
                            QZVPageImages::States());
    layout->addWidget(m_grid, 1);
    const ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    const int w = AverageCharWidth(m_grid) + 1;
    // Type 195 has its own heading, because its first column shows positions and not channel
    // types.
    m_grid->InsertColumn(0, PageText(rec && rec->typeCode == 195 ? 154 : 4014).c_str(), 8 * w);
    m_grid->InsertColumn(1, PageText(4015).c_str(), 32 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->m_nValueColumn = -1; // shown only: no cell is an editor
    m_grid->SetWindowText(PageText(4016));
    if (!rec)
        EndAtInit();
}

void CQZVDiagPage::OnAfterInit()
{
    if (!IsEnded())
        OnRefresh();
}

std::string CQZVDiagPage::errorText(int code)
{
    // The callback fills the page again, so a code shown as "?" gets another chance at its text
    // when it runs.
    std::string text = ErrorTextOnce(code, this, [this] {
        FillDiagnosis();
    });
    return text.empty() ? "?" : text;
}

void CQZVDiagPage::FillDiagnosis()
{
    ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    // This can also be called from the error-text callback, so it checks for itself that the page
    // and the module exist.
    if (!IsCreated() || !rec)
        return;
    const int e = rec->diagCode;
    if (e == 0) {
        const std::string own = GetErrorText(0);
        m_error->setText(own.empty() ? QStringLiteral("No error") : plat::fromAnsi(own));
    } else {
        m_error->setText(plat::fromAnsi(std::to_string(e) + " - " + errorText(e)));
    }
    // Painting is off while the rows are rebuilt. There must be no return before it is switched on
    // again at the end.
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    const bool kvr = rec->typeCode == 195;
    PropListNode *lines[4] = {};
    if (kvr) {
        for (int line = 0; line < 4; ++line) {
            LVITEMA item;
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            std::string text = KvrLineText(line);
            item.pszText = text.data();
            item.iImage = 1;
            // Zero marks a line that stands for no channel; CellText and the state images test for
            // it before they use the pointer.
            item.lParam = 0;
            lines[line] = m_grid->InsertItem(&item, TVI_ROOT, TVI_LAST);
        }
    }
    const int total = rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    for (int c = 0; c < total; ++c) {
        ChannelEntry *entry = &rec->channelTable[c];
        if (entry->diagFlag == 0)
            continue;
        // Outputs follow the inputs in the table and are counted from 0 again. With 16 inputs,
        // entry 21 is output 5.
        const int index = c < rec->inputCount ? c : c - rec->inputCount;
        LVITEMA item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.pszText = LPSTR_TEXTCALLBACK;
        item.iImage = kvr ? 6 : 5;
        // A pointer into the document's table, not a copy. Replacing that table means the grid has
        // to be filled again before its rows are used.
        item.lParam = reinterpret_cast<LPARAM>(entry);
        PropListNode *parent = kvr ? lines[std::min(index / 4, 3)] : TVI_ROOT;
        if (PropListNode *node = m_grid->InsertItem(&item, parent, TVI_LAST))
            m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
    }
    if (kvr) {
        bool any = false;
        for (PropListNode *line : lines) {
            if (line && line->firstChild) {
                any = true;
                m_grid->Expand(line, TVE_EXPAND);
            } else if (line) {
                m_grid->Expand(line, TVE_COLLAPSE);
            }
        }
        // When no channel reports anything the four empty lines are removed too, leaving an empty
        // grid.
        if (!any)
            m_grid->DeleteAllItems();
    }
    updateStateImages();
    FitGridColumn(m_grid, 0);
    FitGridColumn(m_grid, 1);
    m_grid->setUpdatesEnabled(true);
}

std::string CQZVDiagPage::channelName(int number) const
{
    // Numbers from 128 up use the other text and are counted from 0 again: 130 is shown there as
    // 2.
    return number >= 128 ? PageText(4013, {number - 128}) : PageText(4012, {number});
}

std::string CQZVDiagPage::CellText(const PropListNode *node, int column)
{
    const ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    const auto *entry = node ? reinterpret_cast<const ChannelEntry *>(node->item.lParam) : nullptr;
    if (!rec || !entry)
        return {};
    const std::string name = channelName(entry->number);
    const bool kvr = rec->typeCode == 195;
    if (column == 0) {
        // Removes the 128 offset, then gives the place within a group of four and the number
        // itself: 134 becomes 6 and is shown as "M2 [6]".
        if (kvr)
            return PageFormat("M%d [%d]", {(entry->number % 128) % 4, entry->number % 128});
        const std::string type = GetChannelDiagText(entry->channelType);
        // Without a text for the channel type the name stands alone; otherwise it follows in
        // brackets.
        return type.empty() ? name : type + " (" + name + ")";
    }
    const int d = entry->diagFlag;
    std::string text = std::to_string(d) + " - " + errorText(d);
    if (kvr)
        text += " [" + name + "]";
    return text;
}

void CQZVDiagPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const PropListNode *node = m_grid->GetItemNode(row);
        // A row with neither children nor a channel keeps state 0.
        int state = 0;
        if (node->firstChild)
            state = node->collapsed ? kDiagStatePlus : kDiagStateMinus;
        else if (const auto *entry = reinterpret_cast<const ChannelEntry *>(node->item.lParam))
            state = DiagnosisStateImage(entry->diagFlag, true);
        SetRowStateImage(m_grid, row, state);
    }
}

LRESULT CQZVDiagPage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        PropListNode *node = StateImageClicked(m_grid, header);
        // Only rows with children react to a click on the state image; a click on a channel row
        // changes nothing.
        if (node && node->firstChild) {
            m_grid->Expand(node, TVE_TOGGLE);
            // Opening a line brings longer texts into view, so the first column is fitted again;
            // closing it needs no new width.
            if (!node->collapsed)
                FitGridColumn(m_grid, 0);
            updateStateImages();
        }
        return 0;
    }
    return ShownCellNotify(header, m_cell, [this](const PropListNode *node, int column) { return CellText(node, column); });
}

void CQZVDiagPage::OnRefresh()
{
    if (!m_pDoc || !m_pDoc->GetModule(m_nModuleIndex))
        return;
    // Done before the upload, so that the refill afterwards can ask again for texts that were
    // requested earlier.
    ForgetErrorTextRequests();
    bool done = false;
    ModuleRecordPtr up = UploadModule(this, 0x2, m_nModuleIndex, &done);
    // Fetched after the upload, as the record seen at the start may have changed while it ran.
    ModuleRecord *rec = m_pDoc->GetModule(m_nModuleIndex);
    // A failed or cancelled upload has said so in its own dialog; the page keeps what it shows.
    if (!done || !rec) {
        FillDiagnosis();
        return;
    }
    if (!SameModuleIdentity(up.get(), rec)) {
        PageMessage(PageText(4017, {m_nModuleIndex}), QZVMsg::IconStop);
        FillDiagnosis();
        return;
    }
    // Only the diagnosis is taken over. The record and its channel table stay where they are,
    // which keeps the pointers in the grid rows valid.
    rec->diagChannel = up->diagChannel;
    rec->diagCode = up->diagCode;
    rec->diagExtra[0] = up->diagExtra[0];
    rec->diagExtra[1] = up->diagExtra[1];
    // The counts come from the document's record and are used for both tables; the identity check
    // above is what this relies on.
    const int total = rec->inputCount + rec->outputCount;
    for (int c = 0; rec->channelTable && up->channelTable && c < total; ++c)
        rec->channelTable[c].diagFlag = up->channelTable[c].diagFlag;
    up.reset();
    // Other views show the same record, so they are told before this page fills its own grid.
    m_pDoc->UpdateAllViews();
    FillDiagnosis();
}

void CQZVDiagPage::OnTrace()
{
    OpenTraceFromPage(this);
}
