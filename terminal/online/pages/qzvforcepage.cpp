#include "terminal/online/pages/qzvforcepage.h"

#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"
#include "ui/inplacecombo.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int kStateMinus = 2, kStatePlus = 3, kStateSet = 4, kStateClear = 5;

std::string formatValue(ChannelEntry entry, std::int64_t value, int format, const std::uint8_t *image)
{
    entry.format = format;
    std::uint8_t bytes[8];
    for (int b = 0; b < 8; ++b)
        bytes[b] = std::uint8_t(std::uint64_t(value) >> (8 * b));
    return FormatChannelValue(&entry, bytes, image);
}
} // namespace

CQZVForcePage::CQZVForcePage(QWidget *parent)
    : CQZVPropertyPage(603, QStringLiteral("Force Mode"), parent)
{
}

CQZVForcePage::~CQZVForcePage() = default;

ModuleRecord *CQZVForcePage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

void CQZVForcePage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_box = new QCheckBox(QStringLiteral("Enable Force Mode (Global System Setting)"), this);
    m_box->setObjectName(QStringLiteral("1001"));
    layout->addWidget(m_box);
    m_grid = new CPropListCtrl(this);
    m_grid->Create(0, QRect(), this, 2018);
    m_grid->SetNotifyHandler([this](NMHDR *header) { return onNotify(header); });
    m_grid->SetImageList(QZVPageImages::Small(), LVSIL_SMALL);
    m_grid->SetImageList(QZVPageImages::Checks(), LVSIL_STATE);
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4014).c_str(), 8 * w);
    m_grid->InsertColumn(1, PageText(4098).c_str(), 16 * w);
    m_grid->InsertColumn(2, PageText(4030).c_str(), 16 * w);
    m_grid->m_nValueColumn = 2;
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->SetWindowText(PageText(4031));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear Table"), this);
    m_clear->setObjectName(QStringLiteral("1004"));
    row->addWidget(m_clear);
    layout->addLayout(row);
    connect(m_box, &QCheckBox::clicked, this, &CQZVForcePage::OnForceModeClick);
    connect(m_clear, &QPushButton::clicked, this, &CQZVForcePage::OnClearTable);
    if (!record()) {
        EndAtInit();
        return;
    }
    RefreshChannels(0);
    buildRows();
    OnRefresh();
}

void CQZVForcePage::RefreshChannels(int actualOnly)
{
    const ModuleRecord *rec = record();
    const int total = rec && rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    if (actualOnly && int(m_copy.size()) == total) {
        for (int c = 0; c < total; ++c)
            m_copy[std::size_t(c)].value = rec->channelTable[c].value;
    } else {
        m_copy.assign(rec && rec->channelTable ? rec->channelTable : nullptr,
                      rec && rec->channelTable ? rec->channelTable + total : nullptr);
    }
    if (m_grid) {
        m_grid->viewport()->update();
        if (m_grid->GetItemCount() > 0)
            FitGridColumn(m_grid, 1);
    }
}

void CQZVForcePage::buildRows()
{
    const ModuleRecord *rec = record();
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    m_inputsGroup = m_outputsGroup = nullptr;
    for (int side = 0; rec && side < 2; ++side) {
        const bool outputs = side == 1;
        const int count = outputs ? rec->outputCount : rec->inputCount;
        if (count <= 0)
            continue;
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        std::string heading = PageText(outputs ? 4029 : 4032);
        lv.pszText = heading.data();
        lv.iImage = 1;
        lv.lParam = 0;
        PropListNode *group = m_grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
        if ((outputs ? rec->outputBits : rec->inputBits) == 1 && group) {
            (outputs ? m_outputsGroup : m_inputsGroup) = group;
            m_grid->SetNodeText(group, 1, LPSTR_TEXTCALLBACK);
            m_grid->SetNodeText(group, 2, LPSTR_TEXTCALLBACK);
        }
        for (int i = 0; group && i < count; ++i) {
            lv.pszText = LPSTR_TEXTCALLBACK;
            lv.iImage = 5;
            lv.lParam = LPARAM((outputs ? rec->inputCount : 0) + i + 1);
            if (PropListNode *node = m_grid->InsertItem(&lv, group, TVI_LAST)) {
                m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
                m_grid->SetNodeText(node, 2, LPSTR_TEXTCALLBACK);
            }
        }
        if (group)
            m_grid->Expand(group, TVE_EXPAND);
    }
    for (int column = 0; column < 3 && m_grid->GetItemCount() > 0; ++column)
        FitGridColumn(m_grid, column);
    updateStateImages();
    m_grid->setUpdatesEnabled(true);
}

bool CQZVForcePage::boxOn() const
{
    return m_box->checkState() == Qt::Checked;
}

int CQZVForcePage::channelFormat(const ChannelEntry &entry) const
{
    if (entry.format != 0)
        return entry.format;
    return entry.bits == 1 ? 16 : 2;
}

std::uint64_t CQZVForcePage::groupMask(const PropListNode *group, bool force) const
{
    std::uint64_t mask = 0;
    int bit = 0;
    for (const PropListNode *child = group ? group->firstChild : nullptr; child && bit < 64; child = child->nextSibling, ++bit) {
        const int c = int(child->item.lParam) - 1;
        if (c < 0 || c >= int(m_copy.size()))
            continue;
        const ChannelEntry &e = m_copy[std::size_t(c)];
        if (force ? e.forceValue != 0 : e.value != 0)
            mask |= std::uint64_t(1) << bit;
    }
    return mask;
}

std::string CQZVForcePage::CellText(const PropListNode *node, int column) const
{
    if (!node)
        return {};
    if (node == m_inputsGroup || node == m_outputsGroup) {
        if (column == 1)
            return PageFormat("$%x", {static_cast<long long>(groupMask(node, false))});
        if (column == 2 && boxOn())
            return PageFormat("$%x", {static_cast<long long>(groupMask(node, true))});
        return {};
    }
    const int c = int(node->item.lParam) - 1;
    if (c < 0 || c >= int(m_copy.size()))
        return {};
    const ChannelEntry &e = m_copy[std::size_t(c)];
    const ModuleRecord *rec = record();
    const std::uint8_t *image = rec ? rec->paramImage : nullptr;
    switch (column) {
    case 0: {
        std::string name = e.number >= 128 ? PageText(4013, {e.number - 128}) : e.number < 64 ? PageText(4012, {e.number}) : std::string();
        const std::string type = GetChannelText(e.channelType);
        return type.empty() ? name : type + " (" + name + ")";
    }
    case 1:
        return formatValue(e, e.value, channelFormat(e), image);
    case 2:
        return boxOn() && e.forced ? formatValue(e, e.forceValue, channelFormat(e), image) : std::string();
    default:
        return {};
    }
}

void CQZVForcePage::updateStateImages()
{
    const bool on = boxOn();
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        PropListNode *node = m_grid->GetItemNode(row);
        int state = 0;
        if (node->firstChild) {
            state = node->collapsed ? kStatePlus : kStateMinus;
            node->editorKind = on && (node == m_inputsGroup || node == m_outputsGroup) ? PLE_HEX : PLE_NONE;
        } else {
            const int c = int(node->item.lParam) - 1;
            if (c >= 0 && c < int(m_copy.size())) {
                const ChannelEntry &e = m_copy[std::size_t(c)];
                state = on ? (e.forced ? kStateSet : kStateClear) : 0;
                const int format = channelFormat(e);
                node->editorKind = !on || !e.forced ? PLE_NONE
                    : format == 16 ? PLE_COMBO
                    : (format == 1 || format == 11) ? PLE_SIGNED
                    : (format == 3 || format == 13) ? PLE_OCTAL
                    : (format == 4 || format == 14 || format == 20) ? PLE_HEX
                    : format == 8 ? PLE_PERCENT : PLE_UNSIGNED;
            }
        }
        SetRowStateImage(m_grid, row, state);
    }
}

void CQZVForcePage::updateModified()
{
    // Channel edits stay edits whatever the box went through.
    const int state = m_box->checkState() == Qt::PartiallyChecked ? 2 : boxOn() ? 1 : 0;
    SetModified(m_channelsEdited || (m_pDoc && state != m_pDoc->GetForceMode()));
}

void CQZVForcePage::OnForceModeClick()
{
    // A box that showed "unknown" cannot go back to it.
    m_box->setTristate(false);
    m_grid->SelectItem(nullptr);
    updateStateImages();
    m_grid->viewport()->update();
    updateModified();
}

void CQZVForcePage::SetForceBox(int state)
{
    m_box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    OnForceModeClick();
}

bool CQZVForcePage::ToggleForce(int channel)
{
    if (!boxOn() || channel < 0 || channel >= int(m_copy.size()))
        return false;
    ChannelEntry &e = m_copy[std::size_t(channel)];
    e.forced = !e.forced;
    m_channelsEdited = true;
    updateStateImages();
    updateModified();
    m_grid->viewport()->update();
    return true;
}

bool CQZVForcePage::SetForceValue(int channel, std::uint64_t value)
{
    if (channel < 0 || channel >= int(m_copy.size()))
        return false;
    ChannelEntry &e = m_copy[std::size_t(channel)];
    const int bits = std::clamp(e.bits, 1, 64);
    // Cut to the channel: a wider number must not reach beyond it.
    std::uint64_t v = bits >= 64 ? value : value & ((std::uint64_t(1) << bits) - 1);
    const int format = channelFormat(e);
    if ((format == 1 || format == 11) && bits < 64 && ((v >> (bits - 1)) & 1))
        v |= ~((std::uint64_t(1) << bits) - 1);
    e.forceValue = std::int64_t(v);
    m_channelsEdited = true;
    updateModified();
    m_grid->viewport()->update();
    return true;
}

void CQZVForcePage::SetGroupForceValues(bool outputs, std::uint64_t mask)
{
    const PropListNode *group = outputs ? m_outputsGroup : m_inputsGroup;
    int bit = 0;
    for (const PropListNode *child = group ? group->firstChild : nullptr; child && bit < 64; child = child->nextSibling, ++bit) {
        const int c = int(child->item.lParam) - 1;
        if (c >= 0 && c < int(m_copy.size()))
            m_copy[std::size_t(c)].forceValue = std::int64_t((mask >> bit) & 1);
    }
    m_channelsEdited = true;
    updateModified();
    m_grid->viewport()->update();
}

LRESULT CQZVForcePage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        UINT flags = 0;
        PropListNode *node = m_grid->HitTestNode(info->ptAction, &flags);
        if (!node || !(flags & LVHT_ONITEMSTATEICON))
            return 0;
        if (node->firstChild) {
            m_grid->Expand(node, TVE_TOGGLE);
            updateStateImages();
        } else {
            ToggleForce(int(node->item.lParam) - 1);
        }
        return 0;
    }
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
    auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
    if (header->code == LVN_GETDISPINFOA) {
        m_cell = CellText(node, info->item.iSubItem);
        info->item.pszText = m_cell.data();
        return 0;
    }
    if (!node || info->item.iSubItem != 2 || !boxOn())
        return 1;
    const bool group = node == m_inputsGroup || node == m_outputsGroup;
    const int c = int(node->item.lParam) - 1;
    if (header->code == LVN_BEGINLABELEDITA) {
        if (group) {
            m_grid->m_nValue = std::int64_t(groupMask(node, true));
            m_grid->m_nMinU = 0;
            int children = 0;
            for (const PropListNode *child = node->firstChild; child; child = child->nextSibling)
                ++children;
            m_grid->m_nMaxU = children >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << children) - 1;
            return 0;
        }
        if (c < 0 || c >= int(m_copy.size()) || !m_copy[std::size_t(c)].forced)
            return 1;
        const ChannelEntry &e = m_copy[std::size_t(c)];
        const int n = std::clamp(e.bits, 1, 64);
        m_grid->m_nValue = e.forceValue;
        m_grid->m_nDecimals = 0;
        switch (node->editorKind) {
        case PLE_COMBO:
            if (CInplaceCombo *combo = m_grid->GetComboBox()) {
                combo->clear();
                for (int v = 0; v < 2; ++v) {
                    std::string text = GetParamValueText(0, 0, v);
                    combo->addItem(plat::fromAnsi(text.empty() ? PageText(v ? 7005 : 7006) : text));
                }
                m_grid->m_nSelIndex = e.forceValue ? 1 : 0;
                return 0;
            }
            return 1;
        case PLE_SIGNED:
            m_grid->m_nMin = n >= 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t(1) << (n - 1));
            m_grid->m_nMax = n >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << (n - 1)) - 1;
            return 0;
        case PLE_UNSIGNED:
        case PLE_OCTAL:
        case PLE_HEX:
        case PLE_PERCENT:
            m_grid->m_nMinU = 0;
            m_grid->m_nMaxU = n >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << n) - 1;
            return 0;
        default:
            return 1;
        }
    }
    if (header->code == LVN_ENDLABELEDITA) {
        if (!info->item.pszText)
            return 0;
        if (group) {
            SetGroupForceValues(node == m_outputsGroup, std::uint64_t(m_grid->m_nValue));
            return 0;
        }
        if (node->editorKind == PLE_COMBO)
            return SetForceValue(c, m_grid->m_nSelIndex == 1 ? 1 : 0) ? 0 : 1;
        return SetForceValue(c, std::uint64_t(m_grid->m_nValue)) ? 0 : 1;
    }
    return 0;
}

void CQZVForcePage::OnRefresh()
{
    ModuleRecord *rec = record();
    if (!rec)
        return;
    m_grid->SelectItem(nullptr);
    OperationMask mask = 0x700;
    if (rec->catalogIndex == -1)
        mask |= 0x1000000;
    const int slot = m_nModuleIndex;
    ModuleRecordPtr up;
    int forceMode = -1;
    if (!RunPageUpload(this, mask, slot, {}, [&](CQZVUploadEngine &e) {
            up.reset(e.m_modules[slot]);
            e.m_modules[slot] = nullptr;
            forceMode = e.m_forceMode;
        }))
        return;
    rec = record();
    if (!SameModuleIdentity(up.get(), rec)) {
        PageMessage(PageText(4017, {m_nModuleIndex}), QZVMsg::IconStop);
        return;
    }
    for (int c = 0; rec->channelTable && up->channelTable && c < rec->inputCount + rec->outputCount; ++c) {
        ChannelEntry &mine = rec->channelTable[c];
        const ChannelEntry &theirs = up->channelTable[c];
        mine.forced = theirs.forced;
        mine.forceValue = theirs.forceValue;
        mine.forceMask = theirs.forceMask;
        mine.value = theirs.value;
    }
    up.reset();
    if (forceMode >= 0)
        m_pDoc->SetForceMode(forceMode);
    OnReset();
}

void CQZVForcePage::OnReset()
{
    if (!m_grid || !record())
        return;
    const int mode = m_pDoc->GetForceMode();
    m_box->setTristate(mode == 2);
    m_box->setCheckState(mode == 2 ? Qt::PartiallyChecked : mode ? Qt::Checked : Qt::Unchecked);
    m_grid->SelectItem(nullptr);
    RefreshChannels(0);
    m_channelsEdited = false;
    SetModified(false);
    updateStateImages();
}

bool CQZVForcePage::OnClearTable()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = 0x400;
    dlg.Engine().m_moduleIndex = m_nModuleIndex;
    dlg.Engine().m_modules[m_nModuleIndex] = rec;
    if (dlg.DoModal() != QDialog::Accepted || dlg.Engine().Outcome() != 1)
        return false;
    for (int c = 0; rec->channelTable && c < rec->inputCount + rec->outputCount; ++c) {
        rec->channelTable[c].forced = 0;
        rec->channelTable[c].forceValue = 0;
    }
    OnReset();
    return true;
}

bool CQZVForcePage::OnApply()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    if (!IsPageModified()) {
        OnRefresh();
        return CQZVPropertyPage::OnApply();
    }
    bool done = false;
    ModuleRecordPtr up = UploadModule(this, 0, m_nModuleIndex, &done);
    if (!done)
        return false;
    rec = record();
    if (!SameModuleIdentity(up.get(), rec)) {
        PageMessage(PageText(4019, {m_nModuleIndex}), QZVMsg::IconStop);
        return false;
    }
    up.reset();
    const int state = m_box->checkState() == Qt::PartiallyChecked ? 2 : boxOn() ? 1 : 0;
    const int total = rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    CQZVDownloadEngine &e = dlg.Engine();
    e.m_forceMode = state;
    std::vector<ChannelEntry> backup;
    if (total == 0) {
        e.m_operationMask = 0x100;
        e.m_moduleIndex = -1;
    } else {
        backup.assign(rec->channelTable, rec->channelTable + total);
        for (int c = 0; c < total && c < int(m_copy.size()); ++c) {
            rec->channelTable[c].forced = m_copy[std::size_t(c)].forced;
            rec->channelTable[c].forceMask = m_copy[std::size_t(c)].forceMask;
            rec->channelTable[c].forceValue = m_copy[std::size_t(c)].forceValue;
        }
        e.m_operationMask = state == 2 ? 0x200 : 0x300;
        e.m_moduleIndex = m_nModuleIndex;
        e.m_modules[m_nModuleIndex] = rec;
    }
    if (dlg.DoModal() != QDialog::Accepted || e.Outcome() != 1) {
        // The document keeps its force table; the page keeps the edits.
        for (std::size_t c = 0; c < backup.size(); ++c) {
            rec->channelTable[c].forced = backup[c].forced;
            rec->channelTable[c].forceMask = backup[c].forceMask;
            rec->channelTable[c].forceValue = backup[c].forceValue;
        }
        return false;
    }
    m_pDoc->SetForceMode(state);
    m_channelsEdited = false;
    OnRefresh();
    return CQZVPropertyPage::OnApply();
}
