/*
 * Shows the differences between the document's modules and the uploaded ones, and applies the rows
 * the user leaves ticked. The caller fills the public fields, then the first showEvent() runs
 * OnInitDialog(), which has CQZVActNomCompare build the rows. The list stores a slot number per
 * row and fetches most cell texts through OnNotify(); the ticks live only in the list's state
 * images until GetRows() reads them back. accept() passes the options and rows to the comparison
 * object, which must therefore live as long as the dialog, and reports the slots it refused.
 */
#include "terminal/editor/qzvactnomdlg.h"

#include "terminal/editor/qzvdiffdlg.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kNoteColumn = 3;

// Bitmap 189: state images 14 pixels wide; image 4 (index 3) ticked, image 5 (index 4) not.
std::vector<QPixmap> stateImages()
{
    std::vector<QPixmap> images;
    for (int i = 0; i < 5; ++i) {
        QPixmap pixmap(14, 14);
        pixmap.fill(Qt::transparent);
        // The first three pixmaps stay transparent and merely hold their places, so that the two
        // boxes land on the numbers kImageTake and kImageLeave.
        if (i >= 3) {
            QPainter p(&pixmap);
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
            p.setBrush(Qt::white);
            p.drawRect(1, 1, 11, 11);
            if (i == 3) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Qt::black, 2));
                p.drawLine(QPointF(3.5, 7), QPointF(6, 10));
                p.drawLine(QPointF(6, 10), QPointF(10.5, 3.5));
            }
        }
        images.push_back(pixmap);
    }
    return images;
}

} // namespace

CQZVActNomDlg::CQZVActNomDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("605"));
    setWindowTitle(QStringLiteral("Actual-Nominal-Comparison"));
    setSizeGripEnabled(true);
    m_list = new CPropListCtrl(this);
    m_list->Create(0, QRect(), this, 2018);
    // The handler is in place before any row exists, because rows are inserted with callback texts
    // that it has to supply.
    m_list->SetNotifyHandler([this](NMHDR *header) { return OnNotify(header); });
    m_static = new QLabel(QStringLiteral("Use actual settings for..."), this);
    m_static->setObjectName(QStringLiteral("2025"));
    auto box = [this](const char *id, const char *label) {
        auto *check = new QCheckBox(QString::fromLatin1(label), this);
        check->setObjectName(QString::fromLatin1(id));
        return check;
    };
    m_parametersBox = box("1000", "Parameters");
    m_mappingBox = box("1001", "Mapping");
    m_idleBox = box("1002", "Idle mode /Fail safe");
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("1"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_apply, &QPushButton::clicked, this, &CQZVActNomDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CQZVActNomDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto *bottom = new QHBoxLayout;
    auto *checks = new QVBoxLayout;
    checks->addWidget(m_static);
    checks->addWidget(m_parametersBox);
    checks->addWidget(m_mappingBox);
    checks->addWidget(m_idleBox);
    bottom->addLayout(checks);
    bottom->addStretch(1);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);
    resize(620, 420);
}

CQZVActNomDlg::~CQZVActNomDlg() = default;

void CQZVActNomDlg::showEvent(QShowEvent *event)
{
    // Setup waits for the first show, since the caller fills the public fields only after
    // construction. The flag keeps a later show from inserting the columns and rows a second time.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CQZVActNomDlg::OnInitDialog()
{
    m_parametersBox->setChecked(m_takeParameters);
    m_mappingBox->setChecked(m_takeMapping);
    m_idleBox->setChecked(m_takeIdleFailSafe);

    m_list->SetImageList(stateImages(), LVSIL_STATE);
    // The unit for column widths: one average character plus a pixel.
    const int w = QFontMetrics(m_list->font()).averageCharWidth() + 1;
    m_list->InsertColumn(0, "", 8 * w);
    m_list->InsertColumn(1, LoadTextOr(4003, "Nominal").c_str(), 12 * w);
    m_list->InsertColumn(2, LoadTextOr(4002, "Actual").c_str(), 12 * w);
    m_list->InsertColumn(3, LoadTextOr(4004, "Note").c_str(), 20 * w);
    m_list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list->m_nValueColumn = kNoteColumn;
    m_list->SetWindowText(LoadTextOr(4005, "No differences found."));

    // Without a document there is no comparison object and no rows, and the dialog ends up in the
    // empty state below.
    if (m_pDoc) {
        m_compare = std::make_unique<CQZVActNomCompare>(*m_pDoc, m_actual, m_actualSysData, m_actualTraceParams,
                                                        m_descriptionCount, m_descriptions);
        // The comparison options have to be set before BuildRows(), which works out the rows.
        m_compare->m_compareIdle = m_compareIdle;
        m_compare->m_compareFailSafe = m_compareFailSafe;
        m_rows = m_compare->BuildRows();
    }
    m_list->setUpdatesEnabled(false);
    for (const QZVActNomRow &row : m_rows) {
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        lv.pszText = LPSTR_TEXTCALLBACK;
        // The slot number is the row's only link to its data; a negative one marks the system
        // settings. RowSlot() and OnNotify() read it back from here.
        lv.lParam = LPARAM(row.slot);
        lv.state = INDEXTOSTATEIMAGEMASK(kImageTake);
        lv.stateMask = LVIS_STATEIMAGEMASK;
        if (PropListNode *node = m_list->InsertItem(&lv, TVI_ROOT, TVI_LAST)) {
            m_list->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
            m_list->SetNodeText(node, 2, LPSTR_TEXTCALLBACK);
            // The note is stored as fixed text, unlike columns 0 to 2, which OnNotify() supplies
            // on demand.
            m_list->SetNodeText(node, 3, row.note.c_str());
            // Only rows of editor kind 10 get the button that opens the difference report.
            node->editorKind = row.editorKind == 10 ? PLE_TRIGGER : PLE_NONE;
            const int index = m_list->FindNodeRow(node);
            m_list->SetItemState(index, INDEXTOSTATEIMAGEMASK(kImageTake), LVIS_STATEIMAGEMASK);
        }
    }
    m_list->setUpdatesEnabled(true);

    // With nothing to compare, only Cancel stays usable. Returning here also leaves m_wantedWidths
    // empty, which makes fitColumns() do nothing.
    if (m_rows.empty()) {
        for (QWidget *w : {static_cast<QWidget *>(m_static), static_cast<QWidget *>(m_parametersBox),
                           static_cast<QWidget *>(m_mappingBox), static_cast<QWidget *>(m_idleBox),
                           static_cast<QWidget *>(m_apply)})
            w->setEnabled(false);
        m_cancel->setDefault(true);
        m_cancel->setFocus();
        return;
    }
    // Columns wide enough for their header and contents.
    const QFontMetrics metrics(m_list->font());
    m_minColumnWidth = 8 * w;
    m_wantedWidths.assign(4, 0);
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        // Starting widths, raised below to the widest cell text plus its margin; the note column
        // gets 24 pixels more for its button.
        int width = column == 0 ? 8 * w : metrics.horizontalAdvance(QString::fromLatin1("Nominal")) + 3 * w;
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(plat::fromAnsi(m_list->GetItemText(row, column)))
                                        + (column == 0 ? 40 : 3 * w) + (column == kNoteColumn ? 24 : 0));
        m_wantedWidths[std::size_t(column)] = width;
        total += width;
    }
    // The dialog grows to show all columns, as far as the screen allows; what it does not get
    // (the screen, or a window manager that keeps its own size) the columns give up whenever the
    // list changes its width.
    const int missing = total + 8 - m_list->viewport()->width();
    if (missing > 0) {
        int wanted = width() + missing;
        if (const QScreen *screen = this->screen())
            wanted = std::min(wanted, screen->availableGeometry().width() - 40);
        if (wanted > width())
            resize(wanted, height());
    }
    // Later width changes of the list arrive through the filter; the direct call after it fits the
    // columns for the width there is now.
    m_list->viewport()->installEventFilter(this);
    fitColumns();
    m_apply->setDefault(true);
    m_list->SelectItem(m_list->GetItemNode(0));
    m_list->setFocus();
}

void CQZVActNomDlg::fitColumns()
{
    // The m_fitting flag stops recursion: setting a column width can resize the viewport, which
    // would come back here through eventFilter().
    if (m_wantedWidths.empty() || m_fitting)
        return;
    m_fitting = true;
    // Each pass starts again from the wanted widths, not the present ones, so columns cut earlier
    // grow back when the list becomes wider.
    std::vector<int> widths = m_wantedWidths;
    // Wanted widths 80, 120, 120 and 200 in a viewport of 400 exceed it by 128, counting the 8
    // spare pixels. With a minimum of 64, columns 2 and 1 give up 56 each and the note the last
    // 16, leaving 80, 64, 64 and 184. Column 0 is never cut.
    int excess = 8 - m_list->viewport()->width();
    for (int width : widths)
        excess += width;
    // The module columns first, then the note down to what its button needs.
    for (int column : {2, 1, kNoteColumn}) {
        if (excess <= 0)
            break;
        const int floor = column == kNoteColumn ? m_minColumnWidth + 24 : m_minColumnWidth;
        // The inner maximum keeps a column already below its floor from being widened by a
        // negative cut.
        const int cut = std::min(excess, std::max(0, widths[std::size_t(column)] - floor));
        widths[std::size_t(column)] -= cut;
        excess -= cut;
    }
    for (int column = 0; column < int(widths.size()); ++column)
        if (m_list->GetColumnWidth(column) != widths[std::size_t(column)])
            m_list->SetColumnWidth(column, widths[std::size_t(column)]);
    m_fitting = false;
}

bool CQZVActNomDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The resize is only observed; the event still goes on to the viewport.
    return QDialog::eventFilter(watched, event);
}

int CQZVActNomDlg::RowSlot(int row) const
{
    const PropListNode *node = m_list->GetItemNode(row);
    // A missing row gives -2. Callers that test only for a negative slot would treat it like the
    // system row.
    return node ? int(node->item.lParam) : -2;
}

LRESULT CQZVActNomDlg::OnNotify(NMHDR *header)
{
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        // Two different lParam values meet here: the notification's holds the node pointer, the
        // node's own holds the slot number.
        const auto *node = reinterpret_cast<const PropListNode *>(info->item.lParam);
        if (!node)
            return 0;
        const int slot = int(node->item.lParam);
        switch (info->item.iSubItem) {
        case 0:
            m_cell = slot < 0 ? LoadTextOr(4000, "System") : "#" + std::to_string(slot) + ":";
            break;
        case 1:
            m_cell = slot < 0 || !m_pDoc ? std::string() : CQZVActNomCompare::NominalText(m_pDoc->GetModule(slot));
            break;
        case 2:
            m_cell = slot < 0 || !m_compare ? std::string() : CQZVActNomCompare::ActualText(m_compare->GetActual(slot));
            break;
        default:
            return 0;
        }
        // The list receives a bare pointer, so the text sits in a member that outlives this call.
        // The next request overwrites it.
        info->item.pszText = m_cell.data();
        return 0;
    }
    case NM_CLICK: {
        auto *click = reinterpret_cast<NMLISTVIEW *>(header);
        UINT flags = 0;
        int column = 0;
        const int row = m_list->SubItemHitTest(click->ptAction, &column, &flags);
        // Only a click on the tick box itself toggles; clicks elsewhere in the row leave the tick
        // alone.
        if (row >= 0 && (flags & LVHT_ONITEMSTATEICON))
            ToggleRow(row);
        return 0;
    }
    case LVN_BEGINLABELEDITA: {
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        const auto *node = reinterpret_cast<const PropListNode *>(info->item.lParam);
        // Returning 1 refuses in-place editing. The request serves as the button's click instead,
        // so the report opens and the answer is still 1.
        if (!node || info->item.iSubItem != kNoteColumn || node->editorKind != PLE_TRIGGER)
            return 1;
        OpenReport(m_list->FindNodeRow(node));
        return 1;
    }
    default:
        return 0;
    }
}

void CQZVActNomDlg::ToggleRow(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    const UINT state = m_list->GetItemState(row, LVIS_STATEIMAGEMASK);
    // Any state other than ticked becomes ticked, so a row without a valid image recovers on the
    // first click.
    const int next = state == INDEXTOSTATEIMAGEMASK(kImageTake) ? kImageLeave : kImageTake;
    m_list->SetItemState(row, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
    m_list->RedrawItems(row, row);
}

std::vector<QZVActNomRow> CQZVActNomDlg::GetRows() const
{
    // Starts from a copy of the built rows, so that the note and editor kind survive and only the
    // tick is refreshed from the list.
    std::vector<QZVActNomRow> rows = m_rows;
    for (int row = 0; row < m_list->GetItemCount() && row < int(rows.size()); ++row) {
        const int slot = RowSlot(row);
        // Matching goes by slot, not by position, so a tick reaches the right entry even if the
        // list shows the rows in another order.
        auto it = std::find_if(rows.begin(), rows.end(), [slot](const QZVActNomRow &r) { return r.slot == slot; });
        if (it != rows.end())
            it->take = m_list->GetItemState(row, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(kImageTake);
    }
    return rows;
}

int CQZVActNomDlg::OpenReport(int row)
{
    if (row < 0 || !m_pDoc || !m_compare)
        return -1;
    const int slot = RowSlot(row);
    CQZVDiffDlg dlg(this);
    CQZVDiffReport &r = dlg.m_report;
    r.m_slot = slot;
    // A module row compares the two modules of its slot; the system row compares system data and
    // trace parameters, which also need the parameter descriptions.
    if (slot >= 0) {
        r.m_nominal = m_pDoc->GetModule(slot);
        r.m_actual = m_compare->GetActual(slot);
        r.m_compareIdle = m_compareIdle;
        r.m_compareFailSafe = m_compareFailSafe;
    } else {
        r.m_nominalSysData = m_pDoc->m_sysData;
        r.m_nominalTraceParams = m_pDoc->m_traceParams;
        r.m_actualSysData = m_actualSysData;
        r.m_actualTraceParams = m_actualTraceParams;
        r.m_descriptionCount = m_descriptionCount;
        r.m_descriptions = m_descriptions;
    }
    return dlg.DoModal();
}

void CQZVActNomDlg::accept()
{
    // The boxes are copied to the public fields even without a comparison object, so the caller
    // can read the choice after OK.
    m_takeParameters = m_parametersBox->isChecked();
    m_takeMapping = m_mappingBox->isChecked();
    m_takeIdleFailSafe = m_idleBox->isChecked();
    if (m_compare) {
        m_compare->m_takeParameters = m_takeParameters;
        m_compare->m_takeMapping = m_takeMapping;
        m_compare->m_takeIdleFailSafe = m_takeIdleFailSafe;
        // Names first: a refused module is still the caller's afterwards, an inserted one is not.
        std::vector<std::string> names(kSlotCount);
        for (int slot = 0; slot < kSlotCount; ++slot)
            names[std::size_t(slot)] = CQZVActNomCompare::ActualText(m_compare->GetActual(slot));
        // The options must be set before this call, and the refused slots can only be asked for
        // after it.
        m_compare->Apply(GetRows());
        m_refused = m_compare->GetRefusedSlots();
        for (int slot : m_refused) {
            std::string text = LoadMessageText(4049, {names[std::size_t(slot)]});
            // A known reason follows on a line of its own; each refused slot gets a separate
            // message.
            const std::string reason = m_compare->GetRefusedReason(slot);
            if (!reason.empty())
                text += "\n" + reason;
            CQZVDocServices::instance().showMessage(text, QZVMsg::Ok | QZVMsg::IconStop);
        }
    }
    // Refusals do not keep the dialog open, as the other rows have already been handled; the
    // caller can learn of them from GetRefusedSlots().
    QDialog::accept();
}
