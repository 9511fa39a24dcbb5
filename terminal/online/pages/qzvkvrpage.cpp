/*
 * Edits a working copy of a module record's KVR table in a two-level grid. m_table is filled from
 * the record, position rows carry only an entry index, and CellText reads the cells from m_table
 * whenever the grid asks. Changes arrive either from the drop-down list (SetPositionIdent) or from
 * a scan (OnScan), and both end in applyTable, which writes the copy back. Offline that also marks
 * the document modified and has the variant set anew; online it stops at the record.
 */
#include "terminal/online/pages/qzvkvrpage.h"

#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploadengine.h"

#include "link/qzvterminallink.h"
#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"
#include "ui/inplacecombo.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace {

// State images of the rows; the online view hands its grid another image list and therefore has
// numbers of its own.
constexpr int kKvrStateBlank = 1, kKvrStateMinus = 2, kKvrStatePlus = 3;

} // namespace

// Names are looked up as text 1000 + ident, so ident 700 reads text 1700. An empty slot means "not
// looked up yet"; a missing name is therefore stored as "#", or it would be looked up again each
// time. The returned reference stays valid because both the array and the "#" for idents outside 0
// to 799 are static.
const std::string &CQZVKVRPage::ModuleName(int ident)
{
    static std::array<std::string, 800> cache;
    static const std::string none = "#";
    if (ident < 0 || ident >= 800)
        return none;
    std::string &name = cache[std::size_t(ident)];
    if (name.empty()) {
        name = GetModuleText(1000 + ident);
        if (name.empty())
            name = "#";
    }
    return name;
}

CQZVKVRPage::CQZVKVRPage(QWidget *parent)
    : CQZVPropertyPage(690, QStringLiteral("JZ Modules"), parent)
{
}

CQZVKVRPage::~CQZVKVRPage() = default;

// Asked from the document at each use instead of being kept; null without a document.
ModuleRecord *CQZVKVRPage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

// The widgets are built before the record is tested, so they exist even on a page that ends at
// once.
void CQZVKVRPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(),
                            QZVPageImages::Checks());
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(154).c_str(), 8 * w);
    m_grid->InsertColumn(1, PageText(4052).c_str(), 8 * w);
    // The column order has to match the switch in CellText, which picks the value by column
    // number: 2 and 3 are the channel ranges, and the loop appends 4 to 7.
    if (m_bOnline) {
        m_grid->InsertColumn(2, PageText(149).c_str(), 8 * w);
        m_grid->InsertColumn(3, PageText(152).c_str(), 8 * w);
        for (unsigned id : {4200u, 4201u, 4202u, 4203u})
            m_grid->InsertColumn(m_grid->GetColumnCount(), PageText(id).c_str(), 6 * w);
    }
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    m_teach = new QPushButton(QStringLiteral("Teach"), this);
    m_teach->setObjectName(QStringLiteral("2076"));
    m_teach->setVisible(m_bOnline != 0);
    m_scan = new QPushButton(QStringLiteral("Scan"), this);
    m_scan->setObjectName(QStringLiteral("1004"));
    row->addWidget(m_teach);
    row->addStretch(1);
    row->addWidget(m_scan);
    layout->addLayout(row);
    connect(m_teach, &QPushButton::clicked, this, &CQZVKVRPage::OnTeach);
    connect(m_scan, &QPushButton::clicked, this, &CQZVKVRPage::OnScan);
    ModuleRecord *rec = record();
    if (!rec) {
        EndAtInit();
        return;
    }
    std::memcpy(m_table, rec->kvrTable, sizeof m_table);
    fillRows();
}

// OnInitDialog may have ended the page for want of a record, and then there is nothing to scan
// for.
void CQZVKVRPage::OnAfterInit()
{
    if (!IsEnded() && m_bOnline)
        OnScan();
}

// Depends on the record's diagnosis code, which an online scan renews; fillRows sets the button
// from it after each rebuild.
bool CQZVKVRPage::IsTeachEnabled() const
{
    const ModuleRecord *rec = record();
    return m_bOnline && rec && rec->diagCode == 35;
}

void CQZVKVRPage::fillRows()
{
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    for (int line = 0; line < 4; ++line) {
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        std::string name = KvrLineText(line);
        lv.pszText = name.data();
        lv.iImage = 1;
        lv.lParam = -1;
        PropListNode *lineRow = m_grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
        for (int position = 0; lineRow && position < 4; ++position) {
            const int entry = line * 4 + position;
            // Online an unoccupied position gets no row; offline it must have one, or the user
            // could not assign it.
            if (m_bOnline && m_table[entry].ident == 0)
                continue;
            std::string text = PageFormat("M%d [%d]", {position, entry});
            lv.pszText = text.data();
            lv.iImage = 6;
            lv.lParam = entry;
            if (PropListNode *node = m_grid->InsertItem(&lv, lineRow, TVI_LAST)) {
                // The cells store no text. The grid asks for it through LVN_GETDISPINFOA, so a
                // changed entry shows after a plain repaint.
                for (int column = 1; column < m_grid->GetColumnCount(); ++column)
                    m_grid->SetNodeText(node, column, LPSTR_TEXTCALLBACK);
                node->editorKind = m_bOnline ? PLE_NONE : PLE_COMBO;
            }
        }
        if (lineRow)
            m_grid->Expand(lineRow, TVE_EXPAND);
    }
    // Comes after the expanding, because the plus or minus is taken from each node's collapsed
    // state.
    updateStateImages();
    for (int column = 0; column < m_grid->GetColumnCount(); ++column)
        FitGridColumn(m_grid, column);
    if (m_grid->GetItemCount() > 0 && !m_bOnline)
        m_grid->SelectItem(m_grid->GetItemNode(0));
    m_grid->setUpdatesEnabled(true);
    m_teach->setEnabled(IsTeachEnabled());
}

void CQZVKVRPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const PropListNode *node = m_grid->GetItemNode(row);
        SetRowStateImage(m_grid, row, node->firstChild ? (node->collapsed ? kKvrStatePlus : kKvrStateMinus) : kKvrStateBlank);
    }
}

std::string CQZVKVRPage::CellText(const PropListNode *node, int column) const
{
    const ModuleRecord *rec = record();
    const int index = node ? int(node->item.lParam) : -1;
    if (!rec || index < 0 || index >= kKvrEntries)
        return {};
    const KvrEntry &e = m_table[index];
    int first = -1, last = -1;
    switch (column) {
    case 1: {
        // An ident without a name shows as its number between dashes, such as -42-.
        const std::string &name = ModuleName(e.ident);
        return name == "#" ? "-" + std::to_string(unsigned(e.ident)) + "-" : name;
    }
    case 2:
        // first is preset to -1 and a negative value means no range, which leaves the cell empty.
        // A range of a single number has its own text with one argument.
        GetKvrInputRange(m_table, &e, &first, &last);
        if (first < 0)
            return {};
        return first == last ? PageText(4013, {first}) : PageText(4069, {first, last});
    case 3:
        GetKvrOutputRange(m_table, &e, &first, &last);
        if (first < 0)
            return {};
        return first == last ? PageText(4012, {first}) : PageText(4068, {first, last});
    case 4:
        // An unassigned entry shows nothing, while an assigned one without input bytes shows a
        // dash.
        return e.ident == 0 ? std::string() : e.inBytes ? std::to_string(e.inBytes) : "-";
    case 5:
        return e.ident == 0 ? std::string() : e.outBytes ? std::to_string(e.outBytes) : "-";
    case 6:
        return e.ident == 0 ? std::string() : FormatIdentCode(std::int32_t(e.orderNumber));
    case 7:
        return e.ident == 0 ? std::string() : std::to_string(std::int32_t(e.serialNumber));
    default:
        return {};
    }
}

// Selection changes and clicks are settled in the first switch, because their headers are of
// another type than the NMLVDISPINFOA used below it. There info->item.lParam is the row's node,
// and the node's own lParam is the entry index.
LRESULT CQZVKVRPage::onNotify(NMHDR *header)
{
    switch (header->code) {
    case LVN_ITEMCHANGED: {
        // Lines are headings only; online nothing stays selected.
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        PropListNode *node = m_grid->GetItemNode(info->iItem);
        // Queued, so that the selection is cleared after the grid has finished the change it is
        // reporting, not in the middle of it.
        if ((info->uNewState & LVIS_SELECTED) && node && (m_bOnline || node->firstChild))
            QMetaObject::invokeMethod(this, [this] { m_grid->SelectItem(nullptr); }, Qt::QueuedConnection);
        return 0;
    }
    case NM_CLICK: {
        PropListNode *node = StateImageClicked(m_grid, header);
        if (node && node->firstChild) {
            m_grid->Expand(node, TVE_TOGGLE);
            updateStateImages();
        }
        return 0;
    }
    default:
        break;
    }
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
    auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
    const int entry = node ? int(node->item.lParam) : -1;
    switch (header->code) {
    case LVN_GETDISPINFOA:
        // The grid receives a bare pointer, so the text must outlive this call; m_cell holds it
        // until the next cell is asked for.
        m_cell = CellText(node, info->item.iSubItem);
        info->item.pszText = m_cell.data();
        return 0;
    case LVN_BEGINLABELEDITA: {
        // A nonzero result refuses the editor: only the module column of a position row can be
        // edited, and only offline.
        if (m_bOnline || entry < 0 || info->item.iSubItem != 1)
            return 1;
        CInplaceCombo *combo = m_grid->GetComboBox();
        if (!combo)
            return 1;
        combo->clear();
        // Stays -1 when the entry's present ident is not offered; ending the edit without a choice
        // is then refused.
        m_grid->m_nSelIndex = -1;
        // Idents without a name are left out, so the list index says nothing about the ident; it
        // travels as item data instead.
        auto offer = [&](int ident) {
            if (ModuleName(ident) == "#")
                return;
            combo->addItem(plat::fromAnsi(ModuleName(ident)), ident);
            if (ident == m_table[entry].ident)
                m_grid->m_nSelIndex = combo->count() - 1;
        };
        for (int ident = 0; ident <= 255; ++ident)
            offer(ident);
        for (int ident = 700; ident <= 799; ++ident)
            offer(ident);
        return combo->count() > 0 ? 0 : 1;
    }
    case LVN_ENDLABELEDITA: {
        // No text means the edit was cancelled, and the entry stays as it is.
        if (!info->item.pszText)
            return 0;
        CInplaceCombo *combo = m_grid->GetComboBox();
        if (m_bOnline || entry < 0 || !combo || m_grid->m_nSelIndex < 0 || m_grid->m_nSelIndex >= combo->count())
            return 1;
        return SetPositionIdent(entry, combo->itemData(m_grid->m_nSelIndex).toInt()) ? 0 : 1;
    }
    default:
        return 0;
    }
}

// Stores the ident as given; the drop-down list has already limited the choice to named ones.
// UpdateKvrEntrySizes must follow the assignment, since the entry is all it is given.
bool CQZVKVRPage::SetPositionIdent(int entry, int ident)
{
    if (m_bOnline || entry < 0 || entry >= kKvrEntries)
        return false;
    m_table[entry].ident = ident;
    UpdateKvrEntrySizes(&m_table[entry]);
    SetModified(true);
    applyTable();
    return true;
}

void CQZVKVRPage::applyTable()
{
    ModuleRecord *rec = record();
    if (!rec)
        return;
    std::memcpy(rec->kvrTable, m_table, sizeof m_table);
    if (m_bOnline)
        return;
    // Taken at once: the variant follows the lines, and Cancel can no longer undo it.
    m_pDoc->SetModifiedFlag(true);
    // The new table has to be in the record by now, for this call passes only the module index and
    // -1 in place of a chosen variant.
    m_pDoc->SetModuleVariant(m_nModuleIndex, -1);
    SetModified(false);
    if (auto *sheet = qobject_cast<CQZVPropertySheet *>(Sheet()))
        sheet->CancelToClose();
    // A repaint is enough, as offline the rows do not depend on the idents.
    m_grid->viewport()->update();
}

// Until the upload has finished and the module type has been compared, neither m_table nor the
// record is touched, so a false result leaves both as they were. Online the connection is neither
// opened nor closed here.
bool CQZVKVRPage::OnScan()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    CQZVDocServices &services = CQZVDocServices::instance();
    const bool connectHere = !m_bOnline;
    if (connectHere) {
        if (!services.openTerminal || !services.openTerminal()) {
            // An attempt that reports failure is followed by a close as well.
            if (services.closeTerminal)
                services.closeTerminal();
            return false;
        }
    }
    m_grid->SelectItem(nullptr);
    bool done = false;
    ModuleRecordPtr up = UploadModule(this, 0x42, m_nModuleIndex, &done);
    // The port is ours only for the scan.
    if (connectHere && services.closeTerminal)
        services.closeTerminal();
    if (!done)
        return false;
    rec = record();
    // Type and subcode must both match, or the lines of a different module would end up in this
    // record.
    if (!up || up->typeCode != rec->typeCode || up->subcode != rec->subcode) {
        PageMessage(PageText(4017, {m_nModuleIndex}), QZVMsg::IconStop);
        return false;
    }
    // Offline a diagnosis is only reported and the lines are taken all the same. Online it goes
    // into the record, where IsTeachEnabled reads it.
    if (!m_bOnline && up->diagCode != 0) {
        std::string text = GetErrorText(up->diagCode);
        PageMessage(PageText(4112, {int(up->diagCode), text}), QZVMsg::IconExclamation);
    }
    if (m_bOnline) {
        rec->diagChannel = up->diagChannel;
        rec->diagCode = up->diagCode;
    }
    std::memcpy(m_table, up->kvrTable, sizeof m_table);
    up.reset();
    SetModified(true);
    // Must come before OnReset, which reloads m_table from the record and would otherwise bring
    // the old lines back.
    applyTable();
    OnReset();
    return true;
}

// Sets up the download engine with one operation bit and this one module, and counts as done only
// when the dialog was accepted and the outcome is 1.
bool CQZVKVRPage::OnTeach()
{
    ModuleRecord *rec = record();
    if (!IsTeachEnabled() || !rec)
        return false;
    CQZVDownloadDlg dlg(nullptr);
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = 0x800000;
    dlg.Engine().m_moduleIndex = m_nModuleIndex;
    // The engine gets a pointer to the document's own record, not a copy.
    dlg.Engine().m_modules[m_nModuleIndex] = rec;
    if (dlg.DoModal() != QDialog::Accepted || dlg.Engine().Outcome() != 1)
        return false;
    PageMessage(PageText(159), QZVMsg::IconInformation);
    return true;
}

// Drops the working copy in favour of the record and rebuilds the rows; OnScan ends with it too,
// since online a scan can change which rows exist.
void CQZVKVRPage::OnReset()
{
    ModuleRecord *rec = record();
    if (!m_grid || !rec)
        return;
    m_grid->SelectItem(nullptr);
    std::memcpy(m_table, rec->kvrTable, sizeof m_table);
    SetModified(false);
    fillRows();
    m_grid->setFocus();
}
