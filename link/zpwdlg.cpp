/*
 * Lists the controllers that a search library reports and returns the IP address text of the one
 * picked. InitDialog must succeed before the dialog is shown; it chooses the columns and, with the
 * long V7 records, starts a timer that calls Refresh every 500 ms. Refresh copies the records into
 * one of two buffers and rebuilds the list. A row keeps only its record's index, which
 * selectedRecord turns back into a pointer for the buttons' handlers. The sort order lives in
 * file-level variables and so outlasts the dialog.
 */
#include "link/zpwdlg.h"

#include "link/statusicons.h"
#include "link/zpwrecord.h"
#include "link/zpwsetipdlg.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace {

int g_sortColumn = 0;
bool g_sortAscending = true;

// One list column: the string id of its title, the place of its text in a record as offset and
// size in bytes, and its width in characters.
struct Column
{
    unsigned stringId;
    std::size_t offset;
    std::size_t size;
    int widthChars;
};

// The first four columns serve both kinds of record; the last two are shown only with the long
// ones.
constexpr Column kColumns[] = {
    {7100, zpw::kAddress, 16, 16},  {7101, zpw::kMac, 16, 16},     {7102, zpw::kProject, 64, 10},
    {7103, zpw::kCpu, 64, 12},      {7104, zpw::kKernel, 64, 14}, {7105, zpw::kDriver, 64, 30},
};

constexpr int kRecordRole = Qt::UserRole;

// Without kFound the icon is 0 whatever kVariant says; with it, kVariant decides between 2 and 1.
int imageOf(std::uint16_t status)
{
    if (!(status & zpw::kFound))
        return 0;
    return (status & zpw::kVariant) ? 2 : 1;
}

} // namespace

int CZPWDlg::SortColumn()
{
    return g_sortColumn;
}

bool CZPWDlg::SortAscending()
{
    return g_sortAscending;
}

void CZPWDlg::ResetSortForTest()
{
    g_sortColumn = 0;
    g_sortAscending = true;
}

// Both buffers have room for kMaxRecords from the start, the same limit that Refresh hands to the
// library, so a copy needs no resizing.
CZPWDlg::CZPWDlg(QWidget *parent)
    : QDialog(parent)
    , m_info(zpw::kRecordSize * zpw::kMaxRecords)
    , m_infoV7(zpw::kRecordSizeV7 * zpw::kMaxRecords)
{
    setObjectName(QStringLiteral("521"));
    setWindowTitle(QStringLiteral("Search Controller"));
    setSizeGripEnabled(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("2018"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    m_setIp = new QPushButton(QStringLiteral("Set IP Address"), this);
    m_setIp->setObjectName(QStringLiteral("2037"));
    m_setIp->hide();
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("Clear"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_setIp);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    m_emptyHint = new QLabel(QStringLiteral("No controller has answered. The search asks only the controllers whose "
                                            "addresses are listed in ValtaroZPW.ini beside the program."),
                             this);
    m_emptyHint->setObjectName(QStringLiteral("EmptyHint"));
    m_emptyHint->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_emptyHint);
    layout->addLayout(buttons);
    resize(760, 320);

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &CZPWDlg::Refresh);
    connect(m_ok, &QPushButton::clicked, this, &CZPWDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clear, &QPushButton::clicked, this, &CZPWDlg::OnClear);
    connect(m_setIp, &QPushButton::clicked, this, &CZPWDlg::OnSetIPAddress);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CZPWDlg::onSelectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CZPWDlg::OnColumnClick);
}

CZPWDlg::~CZPWDlg() = default;

bool CZPWDlg::InitDialog()
{
    if (!CanSearch())
        return false;
    // Emptied on each start, so that a cancelled run does not leave the address of an earlier one.
    m_result.clear();
    m_setIp->setVisible(m_library.HasSetIPAddress());

    const bool v7 = m_library.HasInfoCopyV7();
    const int columns = v7 ? 6 : 4;
    QStringList headers;
    for (int i = 0; i < columns; ++i)
        headers << plat::fromAnsi(plat::LoadString(kColumns[i].stringId));
    m_list->clear();
    m_list->setColumnCount(columns);
    m_list->setHeaderLabels(headers);
    // One pixel more than the average character: at an average of 6, the 30 characters of the
    // driver column get 210 pixels.
    const int u = fontMetrics().averageCharWidth() + 1;
    for (int i = 0; i < columns; ++i)
        m_list->setColumnWidth(i, kColumns[i].widthChars * u);
    // The first column also holds the state icon; an address must fit beside it.
    m_list->setColumnWidth(0, std::max(m_list->columnWidth(0),
                                       fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 40));
    // With four columns the last one fills the remaining width; with six, each keeps the width set
    // above.
    m_list->header()->setStretchLastSection(!v7);

    m_library.Clear();
    m_ok->setEnabled(false);
    m_setIp->setEnabled(false);
    if (v7) {
        // Fills the list at once instead of after the first 500 ms.
        Refresh();
        m_timer->start();
    } else {
        // Without the long records the list is filled once, from the short ones.
        Refresh();
    }
    return true;
}

int CZPWDlg::DoModal()
{
    if (!InitDialog())
        return -1;
    return exec();
}

// Both accept and reject end here, so the timer stops however the dialog is closed. InitDialog
// starts it again for a next run.
void CZPWDlg::done(int result)
{
    m_timer->stop();
    QDialog::done(result);
}

// The pointer leads into the buffer that the next Refresh overwrites, so it must not be kept
// across one. m_recordSize tells which buffer was filled last and is also the step between
// records. Null when no row is selected.
const unsigned char *CZPWDlg::selectedRecord() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int index = items.front()->data(0, kRecordRole).toInt();
    const std::vector<unsigned char> &buffer = m_recordSize == zpw::kRecordSizeV7 ? m_infoV7 : m_info;
    return buffer.data() + std::size_t(index) * m_recordSize;
}

void CZPWDlg::Refresh()
{
    // The short copy function is required even where the V7 one would be used.
    if (!m_library.HasInfoCopy())
        return;
    unsigned char mac[16] = {};
    // The MAC has to be copied out before the library refills the buffer, because the record
    // points into that same memory.
    if (const unsigned char *record = selectedRecord())
        std::memcpy(mac, record + zpw::kMac, sizeof mac);

    int count = 0;
    if (m_library.HasInfoCopyV7()) {
        count = m_library.CopyInfoV7(m_infoV7.data(), zpw::kMaxRecords);
        m_recordSize = zpw::kRecordSizeV7;
    } else {
        count = m_library.CopyInfo(m_info.data(), zpw::kMaxRecords);
        m_recordSize = zpw::kRecordSize;
    }
    const unsigned char *records = m_recordSize == zpw::kRecordSizeV7 ? m_infoV7.data() : m_info.data();

    // Listed: records marked so, and every YKVX controller.
    std::vector<int> listed;
    // A count of zero or less lists nothing, and the hint then appears.
    for (int i = 0; i < count; ++i) {
        const unsigned char *record = records + std::size_t(i) * m_recordSize;
        if ((zpw::status(record) & zpw::kAlwaysListed)
            || zpw::text(record, zpw::kCpu, 64).find("YKVX") != std::string::npos)
            listed.push_back(i);
    }
    // The sort column may come from a wider list: column 5 remembered from six columns becomes 3
    // in a list of four.
    const Column &sort = kColumns[std::min(g_sortColumn, m_list->columnCount() - 1)];
    // Only indexes are sorted, so they still fit the records in the buffer. For descending order
    // the operands are swapped rather than the result negated, because equal texts must compare as
    // not less both ways. Being stable, the sort keeps such rows in the library's order.
    std::stable_sort(listed.begin(), listed.end(), [&](int a, int b) {
        const std::string ta = zpw::text(records + std::size_t(a) * m_recordSize, sort.offset, sort.size);
        const std::string tb = zpw::text(records + std::size_t(b) * m_recordSize, sort.offset, sort.size);
        return g_sortAscending ? plat::compareNoCase(ta, tb) < 0 : plat::compareNoCase(tb, ta) < 0;
    });

    // Selecting a row below would run onSelectionChanged in the middle of the rebuild. The flag
    // makes that call return at once, and enableButtons sets the buttons when the list is
    // complete.
    m_refreshing = true;
    m_list->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const int index : listed) {
        const unsigned char *record = records + std::size_t(index) * m_recordSize;
        auto *item = new QTreeWidgetItem;
        for (int c = 0; c < m_list->columnCount(); ++c)
            item->setText(c, plat::fromAnsi(zpw::text(record, kColumns[c].offset, kColumns[c].size)));
        item->setIcon(0, QIcon(CStatusIcons::deviceState(imageOf(zpw::status(record)))));
        item->setData(0, kRecordRole, index);
        m_list->addTopLevelItem(item);
        // The selection follows the device, found by its MAC text.
        if (!selected && std::memcmp(record + zpw::kMac, mac, sizeof mac) == 0 && mac[0] != 0)
            selected = item;
    }
    if (selected)
        m_list->setCurrentItem(selected);
    m_emptyHint->setVisible(m_list->topLevelItemCount() == 0);
    m_refreshing = false;
    // A selected device that is no longer listed leaves no selection, and the buttons go off here.
    enableButtons();
}

void CZPWDlg::enableButtons()
{
    const bool any = selectedRecord() != nullptr;
    m_ok->setEnabled(any);
    m_setIp->setEnabled(any);
}

void CZPWDlg::onSelectionChanged()
{
    if (m_refreshing)
        return;
    const unsigned char *record = selectedRecord();
    m_ok->setEnabled(record != nullptr);
    if (record)
        m_setIp->setEnabled((zpw::status(record) & zpw::kSettable) != 0);
}

void CZPWDlg::OnColumnClick(int column)
{
    // From column 0 ascending, clicks on 1, 1 and 0 give 1 ascending, 1 descending and 0
    // ascending. Refresh then sorts freshly copied records, not just the rows on show.
    if (column == g_sortColumn) {
        g_sortAscending = !g_sortAscending;
    } else {
        g_sortColumn = column;
        g_sortAscending = true;
    }
    Refresh();
}

void CZPWDlg::OnClear()
{
    // While the timer runs, the next Refresh fills the list with what the library then reports.
    // With short records it stays empty until a click on a column header.
    m_library.Clear();
    m_list->clear();
    m_ok->setEnabled(false);
    m_setIp->setEnabled(false);
}

void CZPWDlg::OnOK()
{
    const unsigned char *record = selectedRecord();
    // A double click also ends here, and without a selected record the dialog stays open.
    if (!record)
        return;
    m_result = zpw::text(record, zpw::kIpAddress, 16);
    accept();
}

void CZPWDlg::OnSetIPAddress()
{
    const unsigned char *record = selectedRecord();
    if (!m_library.HasSetIPAddress() || !record)
        return;
    // The texts are copied before the dialog runs: its event loop lets the timer call Refresh,
    // which overwrites the buffer behind record. After exec only these copies and the dialog's own
    // values may be used.
    const std::string mac = zpw::text(record, zpw::kMac, 16);
    // The netmask is read from long records only; for a short one the dialog gets an empty text.
    const std::string netmask = m_recordSize == zpw::kRecordSizeV7 ? zpw::text(record, zpw::kNetmask, 16) : std::string();
    CZPWSetIPDlg dlg(mac, zpw::text(record, zpw::kIpAddress, 16), netmask, (zpw::status(record) & zpw::kDynamic) != 0,
                     this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A dynamic address is requested by sending zeros for both values, whatever the dialog's
    // fields hold.
    if (dlg.IsDynamic())
        m_library.SetIPAddress(mac, "0.0.0.0", "0.0.0.0");
    else
        m_library.SetIPAddress(mac, dlg.GetIp(), dlg.GetNetmask());
}
