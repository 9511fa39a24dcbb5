/*
 * Shows a module's channels in a grid and lets their force flags and values be edited on m_copy, a
 * copy of the document's channel table. RefreshChannels takes the copy, buildRows makes the rows,
 * and CellText and updateStateImages draw from the copy and the check box. Edits end in
 * markEdited, which marks the page modified. OnApply moves the force fields into the document's
 * record and downloads them, while OnRefresh uploads into that record and copies again. For type
 * 183, m_counter works on the storage of m_copy, so it must be rebuilt whenever the copy is
 * replaced.
 */
#include "terminal/online/pages/qzvforcepage.h"

#include "terminal/online/pages/qzvitemvalues.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloadengine.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// State image numbers for SetRowStateImage: an open heading, a collapsed heading, a forced row and
// an unforced row. updateStateImages passes 0 for a value row while the box is not fully checked.
constexpr int kForceStateMinus = 2, kForceStatePlus = 3, kForceStateSet = 4, kForceStateClear = 5;
using TCM = TwoChannelModule;

// The bits of a counter value inside its entry's 32-bit field.
std::uint64_t counterRun(int channel, int kind)
{
    // The location starts out as "not found", so a channel and kind without one give an empty run.
    // Callers then see no forced bits and change none.
    int byte = -1, bit = -1, width = 0;
    TCM::GetValueLocation(channel, kind, &byte, &bit, &width);
    if (byte < 0 || width < 1)
        return 0;
    // The byte position is reduced to its place within a 4-byte field, and a negative bit counts
    // as bit 0. Byte 5 with bit -1 and width 16 gives first = 8 and last = 24, so the run is
    // 0x00FFFF00.
    const int first = (bit < 0 ? 0 : bit) + 8 * (byte % 4);
    // The end is capped at 64 because shifting a 64-bit value by 64 or more is undefined.
    const int last = std::min(first + width, 64);
    std::uint64_t run = 0;
    for (int b = first; b < last; ++b)
        run |= std::uint64_t(1) << b;
    return run;
}

// Entries with these numbers hold several values, so their forcing is read from and written to bit
// runs of forceMask. Other counter entries use the single forced flag. Display, click and edit
// code must all agree on this choice.
bool packedEntry(const ChannelEntry &entry)
{
    return entry.number == 2 || entry.number == 130;
}
} // namespace

CQZVForcePage::CQZVForcePage(QWidget *parent)
    : CQZVPropertyPage(603, QStringLiteral("Force Mode"), parent)
{
}

CQZVForcePage::~CQZVForcePage() = default;

// Looked up afresh on each call instead of being kept in a member. Null without a document, and
// callers test for that before they use m_pDoc.
ModuleRecord *CQZVForcePage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

// The sheet's edited image takes precedence over the record's, so units follow unsaved parameter
// edits. Null when there is neither an image nor a record.
const std::uint8_t *CQZVForcePage::paramImage() const
{
    if (m_pParamImage)
        return m_pParamImage;
    const ModuleRecord *rec = record();
    return rec ? rec->paramImage : nullptr;
}

void CQZVForcePage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_box = new QCheckBox(QStringLiteral("Enable Force Mode (Global System Setting)"), this);
    m_box->setObjectName(QStringLiteral("1001"));
    layout->addWidget(m_box);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::SmallWithGroupMarks(),
                            QZVPageImages::Checks());
    const int w = AverageCharWidth(m_grid) + 1;
    const ModuleRecord *rec = record();
    // The extra front column moves the name to column 1. Process and force then become columns 2
    // and 3 here, and 1 and 2 for other modules. The column members must be final before buildRows
    // and CellText use them.
    if (rec && rec->typeCode == 195) {
        // An interface module: its JZ modules first, then their channels.
        m_kvrColumn = 0;
        m_nameColumn = 1;
        m_grid->InsertColumn(0, PageText(154).c_str(), 8 * w);
        m_grid->InsertColumn(1, PageText(153).c_str(), 8 * w);
    } else {
        m_grid->InsertColumn(0, PageText(4014).c_str(), 8 * w);
    }
    m_processColumn = m_nameColumn + 1;
    m_forceColumn = m_nameColumn + 2;
    m_grid->InsertColumn(m_processColumn, PageText(4098).c_str(), 16 * w);
    m_grid->InsertColumn(m_forceColumn, PageText(4030).c_str(), 16 * w);
    m_grid->m_nValueColumn = m_forceColumn;
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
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
    // Without a record there is nothing to list, and the calls below rely on a document being
    // present.
    if (!record()) {
        EndAtInit();
        return;
    }
    // The order matters: RefreshChannels creates m_counter, which buildRows needs to choose the
    // counter layout, and OnRefresh then updates the finished rows.
    RefreshChannels(0);
    buildRows();
    OnRefresh();
    showDocumentMode(); // also when the terminal could not be read
}

// Needs a document. The click handler is called directly because setCheckState does not emit
// clicked. It also turns the third state off, so tristate is set last, according to the document's
// mode.
void CQZVForcePage::showDocumentMode()
{
    const int mode = m_pDoc->GetForceMode();
    m_box->setCheckState(mode == 2 ? Qt::PartiallyChecked : mode ? Qt::Checked : Qt::Unchecked);
    OnForceModeClick();
    m_box->setTristate(mode == 2);
}

// The counter object gets a raw pointer into m_copy, so this has to run after each reassignment of
// the vector. An empty copy gives no counter object, and the page then takes the other row
// layouts.
void CQZVForcePage::resetCounter()
{
    ModuleRecord *rec = record();
    if (rec && rec->typeCode == 183 && !m_copy.empty())
        m_counter = std::make_unique<TwoChannelModule>(rec, m_copy.data(), const_cast<std::uint8_t *>(paramImage()));
    else
        m_counter.reset();
}

void CQZVForcePage::RefreshChannels(int actualOnly)
{
    const ModuleRecord *rec = record();
    const int total = rec && rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    // With an unchanged table size only the process values are replaced, so unsaved force edits
    // survive a periodic refresh. If the size differs, the whole table is copied even when
    // actualOnly is set, and those edits are lost.
    if (actualOnly && int(m_copy.size()) == total) {
        for (int c = 0; c < total; ++c)
            m_copy[std::size_t(c)].value = rec->channelTable[c].value;
    } else {
        // A missing record or table yields two null pointers, which make an empty copy. Rows find
        // their entry by channel index or by channel and kind, not by pointer, so they outlast the
        // new storage.
        m_copy.assign(rec && rec->channelTable ? rec->channelTable : nullptr,
                      rec && rec->channelTable ? rec->channelTable + total : nullptr);
        resetCounter();
    }
    if (m_grid) {
        m_grid->viewport()->update();
        if (m_grid->GetItemCount() > 0)
            FitGridColumn(m_grid, m_processColumn);
    }
}

// Builds one of three layouts: counter values, the 4 by 4 module table of type 195, or plain input
// and output groups. The group pointers are cleared first because they may refer to rows about to
// be deleted, and isGroup compares against them.
void CQZVForcePage::buildRows()
{
    const ModuleRecord *rec = record();
    m_grid->setUpdatesEnabled(false);
    m_inputsGroup = m_outputsGroup = nullptr;
    if (isCounter()) {
        // The two headings stay; their channel nodes are replaced.
        m_counterTypes[0] = m_counter->GetChannelType(0);
        // Remembered so that OnSetActive can tell whether the rows still fit the channel types.
        m_counterTypes[1] = m_counter->GetChannelType(1);
        PropListNode *inputs = m_grid->GetItemCount() > 0 ? m_grid->GetItemNode(0) : nullptr;
        inputs = FillCounterHeading(m_grid, *m_counter, inputs, TCM::kGroupInputs, m_nModuleIndex, {1, 2});
        FillCounterHeading(m_grid, *m_counter, inputs ? inputs->nextSibling : nullptr, TCM::kGroupOutputs,
                           m_nModuleIndex, {1, 2});
    } else if (rec && rec->typeCode == 195) {
        m_grid->DeleteAllItems();
        for (int line = 0; line < 4; ++line) {
            PropListNode *heading = InsertKvrLine(m_grid, line);
            for (int pos = 0; heading && pos < 4; ++pos) {
                const KvrEntry *entry = &rec->kvrTable[4 * line + pos];
                if (entry->ident == 0)
                    continue;
                int first = -1, last = -1;
                GetKvrInputRange(rec->kvrTable, entry, &first, &last);
                // The last channel is cut to the record's own count, so a range in the table
                // cannot name inputs the record lacks. The outputs below are cut likewise and are
                // offset by inputCount, because they follow the inputs in the channel table.
                InsertKvrChannels(m_grid, heading, line, pos, first, std::min(last, rec->inputCount - 1), 0,
                                  {m_nameColumn, m_processColumn, m_forceColumn});
                GetKvrOutputRange(rec->kvrTable, entry, &first, &last);
                InsertKvrChannels(m_grid, heading, line, pos, first, std::min(last, rec->outputCount - 1),
                                  rec->inputCount, {m_nameColumn, m_processColumn, m_forceColumn});
            }
            if (heading)
                m_grid->Expand(heading, TVE_EXPAND);
        }
    } else {
        m_grid->DeleteAllItems();
        for (int side = 0; rec && side < 2; ++side) {
            const bool outputs = side == 1;
            const int count = outputs ? rec->outputCount : rec->inputCount;
            if (count <= 0)
                continue;
            // Output rows start at inputCount: with 8 inputs the first output is channel index 8.
            // The columns {1, 2} are fixed here because only type 195 shifts them.
            PropListNode *group = InsertChannelGroup(m_grid, outputs ? 4029 : 4032, count,
                                                     outputs ? rec->inputCount : 0, {1, 2});
            // Only groups of 1-bit channels are remembered as digital groups. Their process and
            // force cells are asked for through CellText, which combines the children into a hex
            // mask.
            if (group && (outputs ? rec->outputBits : rec->inputBits) == 1) {
                (outputs ? m_outputsGroup : m_inputsGroup) = group;
                m_grid->SetNodeText(group, 1, LPSTR_TEXTCALLBACK);
                m_grid->SetNodeText(group, 2, LPSTR_TEXTCALLBACK);
            }
        }
    }
    for (int column = 0; column <= m_forceColumn && m_grid->GetItemCount() > 0; ++column)
        FitGridColumn(m_grid, column);
    updateStateImages();
    m_grid->setUpdatesEnabled(true);
}

bool CQZVForcePage::OnSetActive()
{
    CQZVPropertyPage::OnSetActive();
    // The parameters page may have given a counter channel another type: other values, other rows.
    if (isCounter() && m_grid
        && (m_counter->GetChannelType(0) != m_counterTypes[0] || m_counter->GetChannelType(1) != m_counterTypes[1])) {
        // buildRows also stores the new types, so the next activation does not rebuild again.
        // OnRefresh then reads values for the new rows, and showDocumentMode sets the box even if
        // that upload fails.
        buildRows();
        OnRefresh();
        showDocumentMode();
    }
    return true;
}

// Only a full check counts as on. The partly checked state, mode 2, blocks force edits just as an
// unchecked box does.
bool CQZVForcePage::boxOn() const
{
    return m_box->checkState() == Qt::Checked;
}

int CQZVForcePage::boxState() const
{
    return m_box->checkState() == Qt::PartiallyChecked ? 2 : boxOn() ? 1 : 0;
}

bool CQZVForcePage::isCounterRow(const PropListNode *node) const
{
    return isCounter() && node && node->ownerData[TCM::kOwnerGroup] == DWORD(TCM::kGroupValue);
}

// lParam holds the channel index plus 1, so 3 means m_copy[2] and a heading's 0 gives null.
// Counter value rows are excluded and are reached through m_counter instead.
const ChannelEntry *CQZVForcePage::channelOf(const PropListNode *node) const
{
    if (!node || isCounterRow(node))
        return nullptr;
    const int c = int(node->item.lParam) - 1;
    return c >= 0 && c < int(m_copy.size()) ? &m_copy[std::size_t(c)] : nullptr;
}

ChannelEntry *CQZVForcePage::channelOf(const PropListNode *node)
{
    return const_cast<ChannelEntry *>(std::as_const(*this).channelOf(node));
}

// The caller must have checked isCounterRow, since neither the node nor m_counter is tested here.
// In a packed entry one set bit within the value's run is enough to count as forced.
bool CQZVForcePage::counterForced(const PropListNode *node) const
{
    const int ch = int(node->ownerData[TCM::kOwnerChannel]);
    const int kind = int(node->ownerData[TCM::kOwnerId]);
    const ChannelEntry *entry = m_counter->GetChannelEntry(ch, kind);
    if (!entry)
        return false;
    if (packedEntry(*entry))
        return (std::uint64_t(entry->forceMask) & counterRun(ch, kind)) != 0;
    return entry->forced != 0;
}

std::string CQZVForcePage::CellText(const PropListNode *node, int column) const
{
    if (!node)
        return {};
    if (isGroup(node)) {
        // Each child contributes one bit, set when its value is not zero. The force mask shows the
        // stored force values even for children whose forced flag is off.
        auto mask = [this, node](bool force) {
            return GroupChildMask(node, [this, force](const PropListNode *child) {
                const ChannelEntry *e = channelOf(child);
                return e && (force ? e->forceValue != 0 : e->value != 0);
            });
        };
        if (column == m_processColumn)
            return PageFormat("$%x", {static_cast<long long>(mask(false))});
        if (column == m_forceColumn && boxOn())
            return PageFormat("$%x", {static_cast<long long>(mask(true))});
        return {};
    }
    if (isCounterRow(node)) {
        std::string text;
        const bool inputs = node->parent && node->parent->ownerData[TCM::kOwnerGroup] == DWORD(TCM::kGroupInputs);
        if (column == m_processColumn) {
            if (inputs)
                m_counter->FormatInputText(text, node);
            else
                m_counter->FormatOutputText(text, node);
        } else if (column == m_forceColumn && boxOn() && counterForced(node)) {
            m_counter->FormatForceValue(text, node);
        }
        return text;
    }
    const ChannelEntry *e = channelOf(node);
    if (!e)
        return {};
    if (column == m_nameColumn)
        return ChannelRowName(e->number, e->channelType);
    if (column == m_processColumn)
        return QZVChannelValueText(*e, QZVChannelFormat(*e), e->value, paramImage());
    if (column == m_forceColumn && boxOn() && e->forced)
        return QZVChannelValueText(*e, QZVChannelFormat(*e), e->forceValue, paramImage());
    return {};
}

// Sets each row's image and also its editorKind, which decides whether the Force cell offers an
// editor. It must therefore run after a change to the box, to a force flag or to a row's
// expansion. A value row gets an editor only while the box is on and the row is forced.
void CQZVForcePage::updateStateImages()
{
    const bool on = boxOn();
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        PropListNode *node = m_grid->GetItemNode(row);
        int state = 0;
        if (node->firstChild) {
            state = node->collapsed ? kForceStatePlus : kForceStateMinus;
            node->editorKind = on && isGroup(node) ? PLE_HEX : PLE_NONE;
        } else if (isCounterRow(node)) {
            const bool forced = counterForced(node);
            state = on ? (forced ? kForceStateSet : kForceStateClear) : 0;
            node->editorKind = on && forced ? m_counter->GetValueEditorKind(int(node->ownerData[TCM::kOwnerChannel]),
                                                                            int(node->ownerData[TCM::kOwnerId]))
                                            : PLE_NONE;
        } else if (const ChannelEntry *e = channelOf(node)) {
            state = on ? (e->forced ? kForceStateSet : kForceStateClear) : 0;
            node->editorKind = on && e->forced ? QZVChannelEditorKind(QZVChannelFormat(*e)) : PLE_NONE;
        }
        SetRowStateImage(m_grid, row, state);
        if (isGroup(node))
            m_grid->SetItemImage(row, m_forceColumn, on ? groupMark(node) : -1);
    }
}

std::uint64_t CQZVForcePage::groupFlagMask(const PropListNode *group) const
{
    return GroupChildMask(group, [this](const PropListNode *child) {
        const ChannelEntry *e = channelOf(child);
        return e && e->forced;
    });
}

// Picks the image for the Force cell: 12 when no child is forced, 11 when all are, and 15 for a
// mixture.
int CQZVForcePage::groupMark(const PropListNode *group) const
{
    const std::uint64_t forced = groupFlagMask(group);
    return forced == 0 ? 12 : forced == GroupFullMask(group) ? 11 : 15;
}

bool CQZVForcePage::ClickGroupMark(PropListNode *group)
{
    if (!isGroup(group) || !boxOn())
        return false;
    // One forced child is enough to make the click clear: with 3 of 8 forced, the first click
    // clears those 3 and the next forces all 8. The force values are left alone.
    const bool clear = groupFlagMask(group) != 0;
    ForEachGroupChild(group, [&](const PropListNode *child, int) {
        if (ChannelEntry *e = channelOf(child))
            e->forced = clear ? 0 : 1;
    });
    markEdited();
    return true;
}

void CQZVForcePage::dropHeadingSelection()
{
    // Headings carry no channel; only a digital group row has a cell to edit, and only while the
    // box is on.
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const PropListNode *node = m_grid->GetItemNode(row);
        if (!(m_grid->GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED)))
            continue;
        const bool keep = isCounterRow(node) || channelOf(node) || (isGroup(node) && boxOn());
        if (!keep)
            m_grid->SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

// Switching the box away and back to the document's mode leaves the page unmodified, unless a
// channel was edited in between.
void CQZVForcePage::updateModified()
{
    // Channel edits stay edits whatever the box went through.
    SetModified(m_channelsEdited || (m_pDoc && boxState() != m_pDoc->GetForceMode()));
}

// Common end of every edit to the copy. The flag must be set before updateModified reads it.
void CQZVForcePage::markEdited()
{
    m_channelsEdited = true;
    updateStateImages();
    updateModified();
    m_grid->viewport()->update();
}

void CQZVForcePage::OnForceModeClick()
{
    // A box that showed "unknown" cannot go back to it.
    m_box->setTristate(false);
    // The selection is dropped because a change of the box changes which rows can be edited.
    m_grid->SelectItem(nullptr);
    updateStateImages();
    m_grid->viewport()->update();
    updateModified();
}

void CQZVForcePage::SetForceBox(int state)
{
    m_box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    // A state set from code does not emit clicked, so the handler is called here to update images,
    // editors and the modified flag.
    OnForceModeClick();
}

bool CQZVForcePage::ToggleForce(int channel)
{
    if (!boxOn() || channel < 0 || channel >= int(m_copy.size()))
        return false;
    ChannelEntry &e = m_copy[std::size_t(channel)];
    e.forced = !e.forced;
    markEdited();
    return true;
}

// Works with the box off or the channel unforced, so a value can be stored before forcing is
// switched on. A refused value shows the reason and does not mark the page edited.
bool CQZVForcePage::SetForceValue(int channel, std::int64_t value)
{
    if (channel < 0 || channel >= int(m_copy.size()))
        return false;
    ChannelEntry &e = m_copy[std::size_t(channel)];
    const auto unit = QZVChannelUnit(e, paramImage());
    std::string why;
    if (!QZVStoreScaledValue(value, e.bits, QZVChannelFormat(e), unit.get(), &e.forceValue, &why)) {
        PageMessage(why, QZVMsg::IconExclamation);
        return false;
    }
    markEdited();
    return true;
}

// Bit n goes to child n: mask 0x05 stores 1 in children 0 and 2 and 0 in the others. The forced
// flags do not change, so a value takes effect only for children that are forced as well.
void CQZVForcePage::SetGroupForceValues(bool outputs, std::uint64_t mask)
{
    ForEachGroupChild(outputs ? m_outputsGroup : m_inputsGroup, [&](const PropListNode *child, int bit) {
        if (ChannelEntry *e = channelOf(child))
            e->forceValue = std::int64_t((mask >> bit) & 1);
    });
    markEdited();
}

PropListNode *CQZVForcePage::CounterRow(bool outputs, int channel, int kind) const
{
    return isCounter() ? FindCounterRow(m_grid, outputs ? TCM::kGroupOutputs : TCM::kGroupInputs, channel, kind) : nullptr;
}

void CQZVForcePage::ClickStateImage(PropListNode *node)
{
    if (!node)
        return;
    // Headings open and close whatever the box shows. The images are refreshed afterwards because
    // the plus or minus follows the collapsed state.
    if (node->firstChild) {
        m_grid->Expand(node, TVE_TOGGLE);
        updateStateImages();
        if (!node->collapsed)
            FitGridColumn(m_grid, 0);
        return;
    }
    if (!boxOn())
        return;
    if (isCounterRow(node)) {
        const int ch = int(node->ownerData[TCM::kOwnerChannel]);
        const int kind = int(node->ownerData[TCM::kOwnerId]);
        ChannelEntry *entry = m_counter->GetChannelEntry(ch, kind);
        if (!entry)
            return;
        if (packedEntry(*entry)) {
            // A packed entry is forced per value: only this value's bits change.
            const std::uint64_t run = counterRun(ch, kind);
            std::uint64_t mask = std::uint64_t(entry->forceMask);
            // A run with any bit set is cleared whole, otherwise it is set whole. With run 0xFF00,
            // mask 0x01FF becomes 0x00FF, and a second click makes it 0xFFFF. Bits outside the run
            // belong to other values and stay.
            mask = (mask & run) ? mask & ~run : mask | run;
            entry->forceMask = std::int64_t(mask);
        } else {
            entry->forced = !entry->forced;
        }
        markEdited();
        return;
    }
    if (ChannelEntry *e = channelOf(node)) {
        e->forced = !e->forced;
        markEdited();
    }
}

// Loads the grid's editor fields from the row and returns false if the cell may not be edited. A
// group can be edited whenever the box is on, while a channel or counter value must be forced
// first.
bool CQZVForcePage::beginEdit(PropListNode *node)
{
    if (!node || !boxOn())
        return false;
    if (isGroup(node)) {
        m_grid->m_nValue = std::int64_t(GroupChildMask(node, [this](const PropListNode *child) {
            const ChannelEntry *e = channelOf(child);
            return e && e->forceValue != 0;
        }));
        m_grid->m_nDecimals = 0;
        m_grid->m_nMinU = 0;
        // The upper limit is the mask with every child's bit set, so no bit can be entered without
        // a channel behind it.
        m_grid->m_nMaxU = GroupFullMask(node);
        return true;
    }
    if (isCounterRow(node)) {
        // SetupValueEditor reports success as 0, and StoreEditedValue in endEdit does the same.
        return counterForced(node)
            && m_counter->SetupValueEditor(m_grid, TCM::ForceValue, int(node->ownerData[TCM::kOwnerChannel]),
                                           int(node->ownerData[TCM::kOwnerId])) == 0;
    }
    const ChannelEntry *e = channelOf(node);
    if (!e || !e->forced)
        return false;
    return QZVBeginChannelEdit(m_grid, *e, QZVChannelFormat(*e), node->editorKind, e->forceValue, paramImage());
}

// Takes the entered value out of the grid's fields and into the copy. The box is tested again, so
// an edit is not stored once forcing is off. False means nothing was marked as edited.
bool CQZVForcePage::endEdit(PropListNode *node)
{
    if (!node || !boxOn())
        return false;
    if (isGroup(node)) {
        SetGroupForceValues(node == m_outputsGroup, std::uint64_t(m_grid->m_nValue));
        return true;
    }
    if (isCounterRow(node)) {
        if (m_counter->StoreEditedValue(m_grid, TCM::ForceValue, int(node->ownerData[TCM::kOwnerChannel]),
                                        int(node->ownerData[TCM::kOwnerId])) != 0)
            return false;
        markEdited();
        return true;
    }
    ChannelEntry *e = channelOf(node);
    if (!e)
        return false;
    std::string why;
    if (!QZVEndChannelEdit(m_grid, *e, QZVChannelFormat(*e), node->editorKind, &e->forceValue, paramImage(), &why)) {
        // An edit can be refused without a reason, and then no message appears.
        if (!why.empty())
            PageMessage(why, QZVMsg::IconExclamation);
        return false;
    }
    markEdited();
    return true;
}

// Runs the same begin and end steps as the grid's own editing, with enter filling the grid's
// fields in between. If the start is refused, enter is not called.
bool CQZVForcePage::EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter)
{
    if (!beginEdit(node))
        return false;
    if (enter)
        enter(m_grid);
    return endEdit(node);
}

LRESULT CQZVForcePage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        UINT flags = 0;
        int column = -1;
        // A click beside the rows may yield no node. Both branches allow for that: the first tests
        // the node, and isGroup returns false for null.
        PropListNode *node = m_grid->GetItemNode(m_grid->SubItemHitTest(info->ptAction, &column, &flags));
        if (node && (flags & LVHT_ONITEMSTATEICON))
            ClickStateImage(node);
        else if (isGroup(node) && column == m_forceColumn && (flags & LVHT_ONITEMICON))
            ClickGroupMark(node);
        return 0;
    }
    if (header->code == LVN_ITEMCHANGED) {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        // Deselected after the grid has finished its own change of rows.
        if (info->uNewState & (LVIS_SELECTED | LVIS_FOCUSED))
            QMetaObject::invokeMethod(this, [this] { dropHeadingSelection(); }, Qt::QueuedConnection);
        return 0;
    }
    return ValueCellNotify(
        header, m_forceColumn, m_cell, [this](PropListNode *node, int column) { return CellText(node, column); },
        [this](PropListNode *node) { return beginEdit(node); }, [this](PropListNode *node) { return endEdit(node); });
}

// Uploads into the document's record first and then resets the page from it, so a successful
// refresh discards unsaved force edits. If the upload fails, the method returns early and the page
// keeps them.
void CQZVForcePage::OnRefresh()
{
    ModuleRecord *rec = record();
    if (!rec)
        return;
    m_grid->SelectItem(nullptr);
    OperationMask mask = 0x700;
    if (rec->catalogIndex == -1)
        mask |= 0x1000000;
    // Stays -1 unless the callback delivers a mode. A negative value leaves the document's mode as
    // it was.
    int forceMode = -1;
    ModuleRecordPtr up = UploadSameModule(this, m_pDoc, mask, m_nModuleIndex,
                                          [&](CQZVUploadEngine &e) { forceMode = e.m_forceMode; });
    if (!up)
        return;
    // Fetched again so that the loop does not depend on a pointer taken before the upload.
    rec = record();
    for (int c = 0; rec->channelTable && up->channelTable && c < rec->inputCount + rec->outputCount; ++c) {
        ChannelEntry &mine = rec->channelTable[c];
        const ChannelEntry &theirs = up->channelTable[c];
        mine.forced = theirs.forced;
        mine.forceValue = theirs.forceValue;
        // The upload reads a counter's per-bit forcing into the mask: without it the page would
        // show, and Apply write back, the bits the document last knew instead of the terminal's.
        mine.forceMask = theirs.forceMask;
        mine.value = theirs.value;
    }
    up.reset();
    if (forceMode >= 0)
        m_pDoc->SetForceMode(forceMode);
    OnReset();
}

// Returns the page to the document's state and drops edits. The box and the copy are set before
// updateStateImages, which reads both. The rows are kept, not rebuilt.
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
    if (m_grid->GetItemCount() > 0 && m_grid->isEnabled())
        m_grid->SelectItem(m_grid->GetItemNode(0));
}

bool CQZVForcePage::OnClearTable()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    // The document is cleared only after the download succeeds, so a failure leaves both it and
    // the page's edits unchanged. On success OnReset also discards unsaved edits and an unsaved
    // change of the box.
    if (!RunPageDownload(this, [&](CQZVDownloadEngine &e) {
            e.m_operationMask = 0x400;
            e.m_moduleIndex = m_nModuleIndex;
            e.m_modules[m_nModuleIndex] = rec;
        }))
        return false;
    // The force bit masks stay: the terminal keeps them too.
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
    // With nothing to write, Apply only reads the present state again.
    if (!IsPageModified()) {
        OnRefresh();
        return CQZVPropertyPage::OnApply();
    }
    if (!CheckModuleBeforeWrite(this, m_pDoc, m_nModuleIndex))
        return false;
    rec = record();
    const int state = boxState();
    const int total = rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    std::vector<ChannelEntry> backup;
    if (total > 0) {
        // The engine is given the document's own record, so the edits must be in it before the
        // download. The backup allows them to be undone. Process values are not copied back, as
        // the record's may be newer than the page's.
        backup.assign(rec->channelTable, rec->channelTable + total);
        for (int c = 0; c < total && c < int(m_copy.size()); ++c) {
            rec->channelTable[c].forced = m_copy[std::size_t(c)].forced;
            rec->channelTable[c].forceMask = m_copy[std::size_t(c)].forceMask;
            rec->channelTable[c].forceValue = m_copy[std::size_t(c)].forceValue;
        }
    }
    const bool written = RunPageDownload(this, [&](CQZVDownloadEngine &e) {
        e.m_forceMode = state;
        // Without channels only the force mode can be written, so no module is named.
        if (total == 0) {
            e.m_operationMask = 0x100;
            e.m_moduleIndex = -1;
        } else {
            // 0x300 is 0x200 plus the 0x100 that the case without channels uses alone. With box
            // state 2 that part is left out and only the channel table is requested.
            e.m_operationMask = state == 2 ? 0x200 : 0x300;
            e.m_moduleIndex = m_nModuleIndex;
            e.m_modules[m_nModuleIndex] = rec;
        }
    });
    if (!written) {
        // The document keeps its force table; the page keeps the edits.
        for (std::size_t c = 0; c < backup.size(); ++c) {
            rec->channelTable[c].forced = backup[c].forced;
            rec->channelTable[c].forceMask = backup[c].forceMask;
            rec->channelTable[c].forceValue = backup[c].forceValue;
        }
        return false;
    }
    // Stored before OnRefresh, so the document has the written mode even if the upload that
    // follows fails.
    m_pDoc->SetForceMode(state);
    m_channelsEdited = false;
    OnRefresh();
    return CQZVPropertyPage::OnApply();
}
