/*
 * Shows 16 bytes of system information as a grid of named values and runs the command that clears
 * the force tables. The mirror attached to the document supplies the list of items, and m_info is
 * the page's own copy of the bytes their values are cut from. OnInitDialog builds the grid,
 * OnAfterInit fills it and starts the first upload, and OnRefresh puts the uploaded bytes into
 * mirror, document and m_info before it refills the rows. Cell texts are not stored in the rows:
 * the grid asks for them and CellText decodes them from m_info.
 */
#include "terminal/online/pages/qzvinfopage.h"

#include "terminal/online/pages/qzvonlinemirror.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

CQZVInfoPage::CQZVInfoPage(QWidget *parent)
    : CQZVPropertyPage(609, QStringLiteral("System Data"), parent)
{
}

void CQZVInfoPage::OnInitDialog()
{
    if (m_pDoc)
        std::memcpy(m_info, CQZVOnlineMirror::Of(*m_pDoc).m_systemInfo, sizeof m_info);
    auto *layout = new QVBoxLayout(this);
    const auto notify = [this](NMHDR *header) {
        return ShownCellNotify(header, m_cell,
                               [this](const PropListNode *node, int column) { return CellText(node, column); });
    };
    m_grid = CreatePageGrid(this, notify, QZVPageImages::Small(), {});
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4035).c_str(), 25 * w);
    m_grid->InsertColumn(1, PageText(4036).c_str(), 25 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->m_nValueColumn = -1; // shown only: no cell is an editor
    m_grid->SetWindowText(PageText(4037));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear Force Table"), this);
    m_clear->setObjectName(QStringLiteral("1004"));
    connect(m_clear, &QPushButton::clicked, this, &CQZVInfoPage::OnClearForceTable);
    row->addWidget(m_clear);
    layout->addLayout(row);
    if (!m_pDoc)
        EndAtInit();
}

void CQZVInfoPage::OnAfterInit()
{
    // Rows already known to the mirror appear before the upload starts, and they stay if it fails.
    fill();
    if (!IsEnded())
        OnRefresh();
}

void CQZVInfoPage::fill()
{
    if (!m_pDoc)
        return;
    CQZVOnlineMirror &mirror = CQZVOnlineMirror::Of(*m_pDoc);
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    // The list is capped at 31 rows: a mirror with 40 items shows the first 31. k counts from 1,
    // the array from 0.
    for (int k = 1; k <= 31 && k <= mirror.m_configInfoCount; ++k) {
        ParamItem *item = &mirror.m_configInfoSets[k - 1];
        item->readOnly = 0;
        LVITEMA row;
        row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        row.pszText = LPSTR_TEXTCALLBACK;
        row.iImage = 7;
        // The row keeps a bare pointer into the mirror's array. Code that replaces the array must
        // call fill() before the grid asks for a cell again, as OnRefresh does.
        row.lParam = reinterpret_cast<LPARAM>(item);
        if (PropListNode *node = m_grid->InsertItem(&row, TVI_ROOT, TVI_LAST))
            m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
    }
    FitGridColumn(m_grid, 0);
    FitGridColumn(m_grid, 1);
    if (m_grid->GetItemCount() > 0)
        m_grid->SelectItem(m_grid->GetItemNode(0));
    m_grid->setUpdatesEnabled(true);
}

std::string CQZVInfoPage::CellText(const PropListNode *node, int column) const
{
    const auto *item = node ? reinterpret_cast<const ParamItem *>(node->item.lParam) : nullptr;
    if (!item)
        return {};
    if (column == 0) {
        // An item without a catalogue name shows its number instead, such as C-12 for item 12.
        const std::string text = GetParamText('C', item->number);
        return text.empty() ? PageFormat("C-%d", {item->number}) : text;
    }
    const int format = GetParamFormat('C', item->number);
    const auto unit = GetValueUnit(64, item->number, m_info);
    std::int64_t value = 0;
    if (!ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, m_info, unit.get(), &value,
                           int(sizeof m_info)))
        return {};
    return FormatValue('C', item->number, format, item->bitWidth, value, unit.get());
}

void CQZVInfoPage::OnRefresh()
{
    if (!m_pDoc)
        return;
    CQZVOnlineMirror &mirror = CQZVOnlineMirror::Of(*m_pDoc);
    // The item list is requested just while the mirror has none; otherwise the 16 bytes alone are
    // uploaded.
    const bool withItems = mirror.m_configInfoCount == 0;
    std::uint8_t info[16];
    ParamItem *items = nullptr;
    int count = 0;
    const bool ok = RunPageUpload(this, withItems ? 0x400008 : 0x8, -1, {}, [&](CQZVUploadEngine &e) {
        // Results go to locals first, so a failed upload leaves mirror, document and page as they
        // were.
        std::memcpy(info, e.m_systemInfo, sizeof info);
        if (withItems) {
            items = e.m_configInfoSets;
            count = e.m_configInfoSetCount;
            // The array is taken over from the engine, so its pointer and count are cleared to
            // leave one owner; the mirror receives it below.
            e.m_configInfoSets = nullptr;
            e.m_configInfoSetCount = 0;
        }
    });
    if (!ok)
        return;
    std::memcpy(mirror.m_systemInfo, info, sizeof info);
    m_pDoc->m_configData.assign(std::begin(info), std::end(info));
    std::memcpy(m_info, info, sizeof m_info);
    // Must come before fill(), which builds its rows from the mirror's array.
    if (withItems)
        mirror.SetConfigInfoSets(items, count);
    fill();
    m_grid->setFocus();
}

bool ReadBackForceTables(QWidget *parent, CQZVKonfDoc &doc)
{
    ModuleRecord *uploaded[48] = {};
    int forceMode = doc.GetForceMode();
    const bool ok = RunPageUpload(parent, 0x300, 48, {}, [&](CQZVUploadEngine &e) {
        forceMode = e.m_forceMode;
        for (int slot = 0; slot < 48; ++slot) {
            uploaded[slot] = e.m_modules[slot];
            // From here the record belongs to this function, which frees it at the end.
            e.m_modules[slot] = nullptr;
        }
    });
    if (ok) {
        doc.SetForceMode(forceMode);
        for (int slot = 0; slot < 48; ++slot) {
            ModuleRecord *rec = doc.GetModule(slot);
            const ModuleRecord *up = uploaded[slot];
            if (!SameModuleIdentity(rec, up) || !rec->channelTable || !up->channelTable)
                continue;
            // The channel count comes from the document's record but also indexes the uploaded
            // table, which relies on the identity test above.
            for (int c = 0; c < rec->inputCount + rec->outputCount; ++c) {
                rec->channelTable[c].forced = up->channelTable[c].forced;
                rec->channelTable[c].forceValue = up->channelTable[c].forceValue;
                rec->channelTable[c].forceMask = up->channelTable[c].forceMask;
            }
        }
        doc.UpdateAllViews();
    }
    // Runs after a failed upload too. The document took over plain channel values and no pointers,
    // so nothing in it refers to these records.
    for (ModuleRecord *rec : uploaded)
        FreeModule(rec);
    return ok;
}

bool CQZVInfoPage::OnClearForceTable()
{
    if (!m_pDoc)
        return false;
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = 0x400;
    dlg.Engine().m_moduleIndex = -1;
    // A refused clear leaves its log open; either way the document shows what the terminal holds.
    const bool cleared = dlg.DoModal() == QDialog::Accepted && dlg.Engine().Outcome() == 1;
    // Kept as a statement of its own: joined to the result with &&, a refused clear would skip the
    // read-back.
    const bool read = ReadBackForceTables(this, *m_pDoc);
    return cleared && read;
}
