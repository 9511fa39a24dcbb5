#include "terminal/online/pages/qzvoutputvaluespage.h"

#include "terminal/online/pages/qzvitemvalues.h"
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

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cinttypes>
#include <limits>

namespace {
constexpr int kStateMinus = 2, kStatePlus = 3, kStateSet = 4, kStateClear = 5;
}

CQZVOutputValuesPage::CQZVOutputValuesPage(int dialogId, const QString &caption, bool failSafe, QWidget *parent)
    : CQZVPropertyPage(dialogId, caption, parent)
    , m_failSafe(failSafe)
{
}

CQZVOutputValuesPage::~CQZVOutputValuesPage() = default;

CQZVFailPage::CQZVFailPage(QWidget *parent)
    : CQZVOutputValuesPage(610, QStringLiteral("Fail Safe"), true, parent)
{
}

CQZVIdlePage::CQZVIdlePage(QWidget *parent)
    : CQZVOutputValuesPage(607, QStringLiteral("Idle Mode"), false, parent)
{
}

ModuleRecord *CQZVOutputValuesPage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

int &CQZVOutputValuesPage::flagOf(ChannelEntry &entry) const
{
    return m_failSafe ? entry.failSafeValid : entry.idleValid;
}

std::int64_t &CQZVOutputValuesPage::valueOf(ChannelEntry &entry) const
{
    return m_failSafe ? entry.failSafeValue : entry.idleValue;
}

int CQZVOutputValuesPage::documentMode() const
{
    if (!m_pDoc)
        return -1;
    if (m_failSafe)
        return m_pDoc->GetFailSafeMode();
    return m_bOnline ? m_pDoc->m_idleModeMirror : (m_pDoc->m_sysData[2] >> 4) & 3;
}

void CQZVOutputValuesPage::setDocumentMode(int mode)
{
    if (m_failSafe)
        m_pDoc->SetFailSafeMode(mode);
    else
        m_pDoc->SetIdleMode(mode);
}

void CQZVOutputValuesPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("1017"));
    m_mode->addItems({QStringLiteral("Reset outputs"), QStringLiteral("Hold last state"),
                      m_failSafe ? QStringLiteral("Assume fault mode") : QStringLiteral("Assume idle mode")});
    auto *label = new QLabel(QStringLiteral("(Global System Setting)"), this);
    label->setObjectName(QStringLiteral("2070"));
    top->addWidget(m_mode, 1);
    top->addWidget(label);
    layout->addLayout(top);
    m_grid = new CPropListCtrl(this);
    m_grid->Create(0, QRect(), this, 2018);
    m_grid->SetNotifyHandler([this](NMHDR *header) { return onNotify(header); });
    m_grid->SetImageList(QZVPageImages::Small(), LVSIL_SMALL);
    m_grid->SetImageList(QZVPageImages::Checks(), LVSIL_STATE);
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4014).c_str(), 8 * w);
    m_grid->InsertColumn(1, PageText(m_failSafe ? 4027 : 4034).c_str(), 16 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->SetWindowText(PageText(4028));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear Table"), this);
    m_clear->setObjectName(QStringLiteral("1004"));
    row->addWidget(m_clear);
    layout->addLayout(row);
    connect(m_mode, &QComboBox::activated, this, &CQZVOutputValuesPage::OnModeChange);
    connect(m_clear, &QPushButton::clicked, this, &CQZVOutputValuesPage::OnClearTable);
    if (!record()) {
        EndAtInit();
        return;
    }
    copyFromDocument();
    const int mode = documentMode();
    m_mode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : -1);
    OnModeChange(m_mode->currentIndex());
}

void CQZVOutputValuesPage::Reinit()
{
    if (!IsCreated() || !record())
        return;
    m_knownTable = nullptr; // rebuilt on the next activation
    copyFromDocument();
}

void CQZVOutputValuesPage::copyFromDocument()
{
    m_copy.clear();
    const ModuleRecord *rec = record();
    for (int i = 0; rec && rec->channelTable && i < rec->outputCount; ++i)
        m_copy.push_back(rec->channelTable[rec->inputCount + i]);
}

void CQZVOutputValuesPage::SetMode(int mode)
{
    m_mode->setCurrentIndex(mode);
    OnModeChange(mode);
}

void CQZVOutputValuesPage::OnModeChange(int mode)
{
    const bool table = mode == 2;
    if (!table)
        m_grid->SelectItem(nullptr);
    m_grid->setEnabled(table);
    m_clear->setEnabled(table);
    if (mode != documentMode())
        SetModified(true);
}

int CQZVOutputValuesPage::channelFormat(const ChannelEntry &entry) const
{
    if (entry.format != 0)
        return entry.format;
    if (entry.bits == 1)
        return 16;
    const ModuleRecord *rec = record();
    return rec && rec->typeCode >= 128 && rec->typeCode <= 152 ? 1 : 2;
}

void CQZVOutputValuesPage::buildRows()
{
    const ModuleRecord *rec = record();
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    m_group = nullptr;
    m_knownTable = rec ? rec->channelTable : nullptr;
    m_knownOutputs = rec ? rec->outputCount : -1;
    if (rec && rec->outputCount > 0) {
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        std::string heading = PageText(4029);
        lv.pszText = heading.data();
        lv.iImage = 1;
        lv.lParam = 0;
        PropListNode *outputs = m_grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
        if (rec->outputBits == 1) {
            m_group = outputs;
            m_grid->SetNodeText(outputs, 1, LPSTR_TEXTCALLBACK);
            outputs->editorKind = PLE_HEX;
        }
        for (int i = 0; i < rec->outputCount; ++i) {
            std::string name = PageText(4012, {i});
            if (i < int(m_copy.size())) {
                const std::string type = GetChannelText(m_copy[std::size_t(i)].channelType);
                if (!type.empty())
                    name = type + " (" + name + ")";
            }
            lv.pszText = name.data();
            lv.iImage = 5;
            lv.lParam = LPARAM(i + 1);
            if (PropListNode *node = m_grid->InsertItem(&lv, outputs, TVI_LAST))
                m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
        }
        m_grid->Expand(outputs, TVE_EXPAND);
        FitGridColumn(m_grid, 0);
        FitGridColumn(m_grid, 1);
    }
    updateStateImages();
    m_grid->setUpdatesEnabled(true);
}

void CQZVOutputValuesPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        PropListNode *node = m_grid->GetItemNode(row);
        const int i = int(node->item.lParam) - 1;
        int state = 0;
        if (node->firstChild) {
            state = node->collapsed ? kStatePlus : kStateMinus;
        } else if (i >= 0 && i < int(m_copy.size())) {
            ChannelEntry &entry = m_copy[std::size_t(i)];
            const bool set = flagOf(entry) != 0;
            state = set ? kStateSet : kStateClear;
            const int format = channelFormat(entry);
            node->editorKind = !set ? PLE_NONE : entry.bits == 1 ? PLE_COMBO : (format == 1 || format == 11) ? PLE_SIGNED : PLE_UNSIGNED;
        }
        SetRowStateImage(m_grid, row, state);
    }
}

std::uint64_t CQZVOutputValuesPage::groupMask() const
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < m_copy.size() && i < 64; ++i) {
        ChannelEntry entry = m_copy[i];
        if (valueOf(entry) != 0)
            mask |= std::uint64_t(1) << i;
    }
    return mask;
}

std::string CQZVOutputValuesPage::OutputText(int output) const
{
    if (output < 0 || output >= int(m_copy.size()))
        return {};
    ChannelEntry entry = m_copy[std::size_t(output)];
    if (!flagOf(entry))
        return {};
    entry.format = channelFormat(entry);
    std::uint8_t bytes[8];
    const std::uint64_t value = std::uint64_t(valueOf(entry));
    for (int b = 0; b < 8; ++b)
        bytes[b] = std::uint8_t(value >> (8 * b));
    const ModuleRecord *rec = record();
    return FormatChannelValue(&entry, bytes, rec ? rec->paramImage : nullptr);
}

bool CQZVOutputValuesPage::ToggleFlag(int output)
{
    if (output < 0 || output >= int(m_copy.size()) || m_mode->currentIndex() != 2)
        return false;
    int &flag = flagOf(m_copy[std::size_t(output)]);
    flag = !flag;
    SetModified(true);
    updateStateImages();
    m_grid->viewport()->update();
    return true;
}

bool CQZVOutputValuesPage::SetOutputValue(int output, std::uint64_t value)
{
    if (output < 0 || output >= int(m_copy.size()))
        return false;
    ChannelEntry &entry = m_copy[std::size_t(output)];
    const int bits = std::clamp(entry.bits, 1, 64);
    // A value wider than its channel is cut to the channel, never carried into another field.
    std::uint64_t v = bits >= 64 ? value : value & ((std::uint64_t(1) << bits) - 1);
    if (channelFormat(entry) == 1 || channelFormat(entry) == 11) {
        if (bits < 64 && (v >> (bits - 1)) & 1)
            v |= ~((std::uint64_t(1) << bits) - 1); // kept as the signed value it stands for
    }
    valueOf(entry) = std::int64_t(v);
    SetModified(true);
    m_grid->viewport()->update();
    return true;
}

void CQZVOutputValuesPage::SetGroupMask(std::uint64_t mask)
{
    for (std::size_t i = 0; i < m_copy.size() && i < 64; ++i) {
        if (m_copy[i].bits == 1)
            valueOf(m_copy[i]) = std::int64_t((mask >> i) & 1);
    }
    SetModified(true);
    m_grid->viewport()->update();
}

LRESULT CQZVOutputValuesPage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        UINT flags = 0;
        PropListNode *node = m_grid->HitTestNode(info->ptAction, &flags);
        if (node && (flags & LVHT_ONITEMSTATEICON)) {
            if (node->firstChild) {
                m_grid->Expand(node, TVE_TOGGLE);
                updateStateImages();
            } else {
                ToggleFlag(int(node->item.lParam) - 1);
            }
        }
        return 0;
    }
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
    auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
    if (!node)
        return header->code == LVN_GETDISPINFOA ? 0 : 1;
    const int output = int(node->item.lParam) - 1;
    switch (header->code) {
    case LVN_GETDISPINFOA:
        if (info->item.iSubItem != 1)
            return 0;
        if (node == m_group)
            m_cell = PageFormat("$%x", {static_cast<long long>(groupMask())});
        else
            m_cell = OutputText(output);
        info->item.pszText = m_cell.data();
        return 0;
    case LVN_BEGINLABELEDITA: {
        if (info->item.iSubItem != 1 || m_mode->currentIndex() != 2)
            return 1;
        if (node == m_group) {
            m_grid->m_nValue = std::int64_t(groupMask());
            m_grid->m_nMinU = 0;
            m_grid->m_nMaxU = m_copy.size() >= 64 ? std::numeric_limits<std::uint64_t>::max()
                                                  : (std::uint64_t(1) << m_copy.size()) - 1;
            return 0;
        }
        if (output < 0 || output >= int(m_copy.size()))
            return 1;
        ChannelEntry &entry = m_copy[std::size_t(output)];
        if (!flagOf(entry))
            return 1;
        const int bits = std::clamp(entry.bits, 1, 64);
        m_grid->m_nValue = valueOf(entry);
        m_grid->m_nDecimals = 0;
        switch (node->editorKind) {
        case PLE_COMBO:
            if (CInplaceCombo *combo = m_grid->GetComboBox()) {
                combo->clear();
                combo->addItem(PageQText(7006));
                combo->addItem(PageQText(7005));
                m_grid->m_nSelIndex = valueOf(entry) ? 1 : 0;
                return 0;
            }
            return 1;
        case PLE_SIGNED:
            m_grid->m_nMin = bits >= 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t(1) << (bits - 1));
            m_grid->m_nMax = bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << (bits - 1)) - 1;
            return 0;
        case PLE_UNSIGNED:
            m_grid->m_nMinU = 0;
            m_grid->m_nMaxU = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << bits) - 1;
            return 0;
        default:
            return 1;
        }
    }
    case LVN_ENDLABELEDITA:
        if (!info->item.pszText)
            return 0;
        if (node == m_group) {
            SetGroupMask(std::uint64_t(m_grid->m_nValue));
            return 0;
        }
        if (node->editorKind == PLE_COMBO)
            return SetOutputValue(output, m_grid->m_nSelIndex == 1 ? 1 : 0) ? 0 : 1;
        return SetOutputValue(output, std::uint64_t(m_grid->m_nValue)) ? 0 : 1;
    default:
        return 0;
    }
}

bool CQZVOutputValuesPage::OnSetActive()
{
    CQZVPropertyPage::OnSetActive();
    const ModuleRecord *rec = record();
    if (rec && (rec->channelTable != m_knownTable || rec->outputCount != m_knownOutputs)) {
        copyFromDocument();
        buildRows();
    }
    if (m_bOnline)
        OnRefresh();
    return true;
}

void CQZVOutputValuesPage::OnRefresh()
{
    ModuleRecord *rec = record();
    if (!rec)
        return;
    m_grid->SelectItem(nullptr);
    OperationMask mask = m_failSafe ? 0xC0000 : 0x30000;
    if (rec->catalogIndex == -1)
        mask |= 0x1000000;
    int mode = -1;
    ModuleRecordPtr up;
    const int slot = m_nModuleIndex;
    if (!RunPageUpload(this, mask, slot, {}, [&](CQZVUploadEngine &e) {
            up.reset(e.m_modules[slot]);
            e.m_modules[slot] = nullptr;
            mode = m_failSafe ? e.m_failSafeMode : e.m_idleMode;
        }))
        return;
    rec = record();
    if (!SameModuleIdentity(up.get(), rec)) {
        PageMessage(PageText(4017, {m_nModuleIndex}), QZVMsg::IconStop);
        return;
    }
    for (int i = 0; rec->channelTable && up->channelTable && i < rec->outputCount; ++i) {
        ChannelEntry &mine = rec->channelTable[rec->inputCount + i];
        ChannelEntry &theirs = up->channelTable[up->inputCount + i];
        flagOf(mine) = flagOf(theirs);
        valueOf(mine) = valueOf(theirs);
    }
    up.reset();
    if (mode >= 0) {
        if (m_failSafe)
            m_pDoc->m_failSafeModeMirror = mode;
        else
            m_pDoc->m_idleModeMirror = mode;
    }
    OnReset();
}

void CQZVOutputValuesPage::OnReset()
{
    if (!m_grid || !record())
        return;
    const int mode = documentMode();
    m_mode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : -1);
    OnModeChange(m_mode->currentIndex());
    m_grid->SelectItem(nullptr);
    copyFromDocument();
    SetModified(false);
    updateStateImages();
    m_grid->viewport()->update();
}

bool CQZVOutputValuesPage::OnClearTable()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    if (m_bOnline) {
        CQZVDownloadDlg dlg(this);
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = m_failSafe ? 0x200000 : 0x40000;
        dlg.Engine().m_moduleIndex = m_nModuleIndex;
        dlg.Engine().m_modules[m_nModuleIndex] = rec;
        if (dlg.DoModal() != QDialog::Accepted || dlg.Engine().Outcome() != 1)
            return false;
    }
    for (int i = 0; rec->channelTable && i < rec->outputCount; ++i) {
        ChannelEntry &entry = rec->channelTable[rec->inputCount + i];
        flagOf(entry) = 1;
        valueOf(entry) = 0;
    }
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews();
    OnReset();
    return true;
}

bool CQZVOutputValuesPage::OnApply()
{
    ModuleRecord *rec = record();
    if (!IsPageModified() || !rec)
        return CQZVPropertyPage::OnApply();
    const int mode = m_mode->currentIndex();
    if (m_bOnline) {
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
        CQZVDownloadDlg dlg(this);
        dlg.m_autoClose = 1;
        CQZVDownloadEngine &e = dlg.Engine();
        (m_failSafe ? e.m_failSafeMode : e.m_idleMode) = mode;
        std::vector<ChannelEntry> backup;
        if (rec->outputCount == 0) {
            e.m_operationMask = m_failSafe ? 0x80000 : 0x10000;
            e.m_moduleIndex = -1;
        } else {
            OperationMask mask = m_failSafe ? 0x180000 : 0x30000;
            if (mode < 0)
                mask &= m_failSafe ? ~OperationMask(0x80000) : ~OperationMask(0x10000);
            e.m_operationMask = mask;
            e.m_moduleIndex = m_nModuleIndex;
            e.m_modules[m_nModuleIndex] = rec;
            for (int i = 0; i < rec->outputCount; ++i) {
                ChannelEntry &entry = rec->channelTable[rec->inputCount + i];
                backup.push_back(entry);
                flagOf(entry) = flagOf(m_copy[std::size_t(i)]);
                valueOf(entry) = valueOf(m_copy[std::size_t(i)]);
            }
        }
        if (dlg.DoModal() != QDialog::Accepted || e.Outcome() != 1) {
            // The document keeps what it had; the mode is not stored either.
            for (std::size_t i = 0; i < backup.size(); ++i) {
                ChannelEntry &entry = rec->channelTable[rec->inputCount + int(i)];
                flagOf(entry) = flagOf(backup[i]);
                valueOf(entry) = valueOf(backup[i]);
            }
            return false;
        }
    } else {
        for (int i = 0; rec->channelTable && i < rec->outputCount && i < int(m_copy.size()); ++i) {
            ChannelEntry &entry = rec->channelTable[rec->inputCount + i];
            flagOf(entry) = flagOf(m_copy[std::size_t(i)]);
            valueOf(entry) = valueOf(m_copy[std::size_t(i)]);
        }
    }
    if (mode >= 0)
        setDocumentMode(mode);
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews();
    return CQZVPropertyPage::OnApply();
}
