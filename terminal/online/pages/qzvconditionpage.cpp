/*
 * Lists a module's condition counters and resets the ticked ones in the terminal. The page works
 * on its own copies of the counter entries, so a tick stays out of the document until
 * OnResetCounters carries it over. A refresh uploads the module, checks that it is still the same
 * one, copies counts and parameters into the document and rebuilds the rows, which drops the
 * ticks. Each grid row stores its index in m_rows, and cell texts are made on request from that
 * index.
 */
#include "terminal/online/pages/qzvconditionpage.h"

#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"

#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
// State images for SetRowStateImage: the first two are for rows with children, the last two show
// the tick.
constexpr int kConditionStateMinus = 2, kConditionStatePlus = 3, kConditionStateTicked = 4, kConditionStateEmpty = 5;
}

CQZVConditionPage::CQZVConditionPage(QWidget *parent)
    : CQZVPropertyPage(692, QStringLiteral("Condition Counter"), parent)
{
}

// Defined here because the rows own ChannelEntry objects, and the header only declares that type;
// deleting them needs the full definition.
CQZVConditionPage::~CQZVConditionPage() = default;

std::uint32_t CQZVConditionPage::CounterLimit(const std::uint8_t *image, int i)
{
    // The limits follow one another from byte 8, four bytes each with the lowest byte first.
    // Counter 2 is at bytes 16 to 19, and 10 27 00 00 in hex there reads as 10000. An index that
    // is negative or would reach past the image gives 0.
    const int at = 8 + 4 * i;
    if (i < 0 || at + 4 > kParamImageSize)
        return 0;
    return std::uint32_t(image[at]) | std::uint32_t(image[at + 1]) << 8 | std::uint32_t(image[at + 2]) << 16
        | std::uint32_t(image[at + 3]) << 24;
}

void CQZVConditionPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(),
                            QZVPageImages::Checks());
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4103).c_str(), 8 * w);
    m_grid->InsertColumn(1, PageText(4104).c_str(), 16 * w);
    m_grid->InsertColumn(2, PageText(4105).c_str(), 16 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->m_nValueColumn = -1; // shown only: no cell is an editor
    m_grid->SetWindowText(PageText(4109));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset Selected Counters"), this);
    m_reset->setObjectName(QStringLiteral("1004"));
    connect(m_reset, &QPushButton::clicked, this, &CQZVConditionPage::OnResetCounters);
    row->addWidget(m_reset);
    layout->addLayout(row);
    // Without a module there is nothing to list; OnAfterInit sees the ended state and leaves the
    // grid alone.
    if (!m_pDoc || !m_pDoc->GetModule(m_nModuleIndex))
        EndAtInit();
}

void CQZVConditionPage::OnAfterInit()
{
    if (IsEnded())
        return;
    // The document's values come first, so the grid has content even when the upload that follows
    // fails.
    fillRows();
    OnRefresh();
}

void CQZVConditionPage::fillRows()
{
    const ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    m_grid->DeleteAllItems();
    m_rows.clear();
    for (int i = 0; rec && rec->counterTable && i < rec->counterCount; ++i) {
        Row row;
        // A copy, so that ticking a row doesn't change the document's entry. A reset mark left in
        // the document is cleared in the copy, and each rebuild starts without ticks.
        row.entry = std::make_unique<ChannelEntry>(rec->counterTable[i]);
        row.entry->forced = 0;
        row.limit = CounterLimit(rec->paramImage, i);
        m_rows.push_back(std::move(row));
        LVITEMA item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.pszText = LPSTR_TEXTCALLBACK;
        item.iImage = 7;
        // The index into m_rows, which the cell text, the tick and the state image all use to find
        // their row data.
        item.lParam = LPARAM(i);
        if (PropListNode *node = m_grid->InsertItem(&item, TVI_ROOT, TVI_LAST)) {
            m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
            m_grid->SetNodeText(node, 2, LPSTR_TEXTCALLBACK);
        }
    }
    updateStateImages();
    for (int column = 0; column < 3; ++column)
        FitGridColumn(m_grid, column);
    if (m_grid->GetItemCount() > 0)
        m_grid->SelectItem(m_grid->GetItemNode(0));
}

std::string CQZVConditionPage::CellText(const PropListNode *node, int column) const
{
    const int i = node ? int(node->item.lParam) : -1;
    if (i < 0 || i >= int(m_rows.size()))
        return {};
    const ChannelEntry &entry = *m_rows[std::size_t(i)].entry;
    if (column == 0)
        return std::to_string(entry.number);
    ChannelEntry shown = entry;
    // An entry without a format gets 16 when it is one bit wide and 2 otherwise. This is done on a
    // copy, so the stored entry keeps its 0.
    if (shown.format == 0)
        shown.format = shown.bits == 1 ? 16 : 2;
    const std::int64_t value = column == 1 ? entry.value : m_rows[std::size_t(i)].limit;
    std::uint8_t bytes[8];
    // Lays the value out with the lowest byte first, as the formatter takes bytes and not a
    // number: 300 becomes 2C 01 in hex, followed by six zeros.
    for (int b = 0; b < 8; ++b)
        bytes[b] = std::uint8_t(std::uint64_t(value) >> (8 * b));
    const ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    return FormatChannelValue(&shown, bytes, rec ? rec->paramImage : nullptr);
}

void CQZVConditionPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const PropListNode *node = m_grid->GetItemNode(row);
        int state;
        if (node->firstChild)
            state = node->collapsed ? kConditionStatePlus : kConditionStateMinus;
        else {
            const int i = int(node->item.lParam);
            state = i >= 0 && i < int(m_rows.size()) && m_rows[std::size_t(i)].entry->forced ? kConditionStateTicked : kConditionStateEmpty;
        }
        SetRowStateImage(m_grid, row, state);
    }
}

void CQZVConditionPage::ToggleMark(int row)
{
    PropListNode *node = m_grid->GetItemNode(row);
    if (!node)
        return;
    if (node->firstChild) {
        m_grid->Expand(node, TVE_TOGGLE);
    } else {
        const int i = int(node->item.lParam);
        if (i < 0 || i >= int(m_rows.size()))
            return;
        ChannelEntry &entry = *m_rows[std::size_t(i)].entry;
        // Changes the page's copy only. The terminal hears of it when OnResetCounters runs, and a
        // refresh before that discards it.
        entry.forced = !entry.forced;
        m_grid->RedrawItems(row, row);
        SetModified(true);
    }
    updateStateImages();
}

LRESULT CQZVConditionPage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        if (PropListNode *node = StateImageClicked(m_grid, header))
            ToggleMark(m_grid->FindNodeRow(node));
        return 0;
    }
    // The cell text is kept in a member, so it still exists after this call has returned.
    return ShownCellNotify(header, m_cell, [this](const PropListNode *node, int column) { return CellText(node, column); });
}

void CQZVConditionPage::OnRefresh()
{
    m_grid->SelectItem(nullptr);
    ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    if (!rec)
        return;
    bool done = false;
    ModuleRecordPtr up = UploadModule(this, 0x404, m_nModuleIndex, &done);
    if (!done)
        return;
    // Looked up again, because the upload ran in between and the earlier pointer may no longer be
    // the document's record.
    rec = m_pDoc->GetModule(m_nModuleIndex);
    // The loop below copies by position, so both tables must exist and have the same length,
    // besides belonging to the same module.
    if (!SameModuleIdentity(up.get(), rec) || up->counterCount != rec->counterCount || !up->counterTable
        || !rec->counterTable) {
        PageMessage(PageText(4017, {m_nModuleIndex}), QZVMsg::IconStop);
        return;
    }
    // The limits are read from this image, so it has to be copied before OnReset rebuilds the
    // rows.
    std::memcpy(rec->paramImage, up->paramImage, sizeof rec->paramImage);
    for (int i = 0; i < rec->counterCount; ++i) {
        rec->counterTable[i].value = up->counterTable[i].value;
        rec->counterTable[i].forced = 0;
    }
    up.reset();
    OnReset();
}

bool CQZVConditionPage::OnResetCounters()
{
    ModuleRecord *rec = m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
    if (!rec)
        return false;
    bool done = false;
    // The empty mask asks for no further data: this upload serves to check the module's identity
    // before anything is written.
    ModuleRecordPtr up = UploadModule(this, 0, m_nModuleIndex, &done);
    if (!done)
        return false;
    rec = m_pDoc->GetModule(m_nModuleIndex);
    if (!SameModuleIdentity(up.get(), rec)) {
        PageMessage(PageText(4019, {m_nModuleIndex}), QZVMsg::IconStop);
        return false;
    }
    up.reset();
    for (const Row &row : m_rows) {
        const int number = row.entry->number;
        for (int i = 0; rec->counterTable && i < rec->counterCount; ++i) {
            // Matched by the counter's number, not by position. Unticked rows are carried over as
            // well, which clears older marks in the document.
            if (rec->counterTable[i].number == number)
                rec->counterTable[i].forced = row.entry->forced;
        }
    }
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    CQZVDownloadEngine &engine = dlg.Engine();
    engine.m_operationMask = 0x400000;
    engine.m_moduleIndex = m_nModuleIndex;
    // The engine gets the document's own record, not a copy, so the marks set above are what it
    // sees.
    engine.m_modules[m_nModuleIndex] = rec;
    // A refused reset leaves its log open; the counters are read again either way.
    const bool written = dlg.DoModal() == QDialog::Accepted && engine.Outcome() == 1;
    OnRefresh();
    return written;
}

bool CQZVConditionPage::OnApply()
{
    // There is nothing to write on Apply: the page reads again, and ticks that were not used for a
    // reset are lost when that read succeeds.
    OnRefresh();
    SetModified(false);
    return true;
}

void CQZVConditionPage::OnReset()
{
    fillRows();
    SetModified(false);
}
