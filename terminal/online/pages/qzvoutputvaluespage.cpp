/*
 * Lets the user give each output of a module a substitute value, for either the fail safe or the
 * idle case, together with a global mode that decides whether those values are used at all. Edits
 * go into m_copy, a private copy of the module's channel table, and reach the document only
 * through OnApply; OnClearTable writes the document directly. Rows hold output numbers, not
 * pointers, so the copy can be replaced while the rows stay. Activation copies first, then builds
 * the rows, then refreshes from the terminal when online. OnRefresh writes what it read into the
 * document and ends in OnReset, which brings the page back to the document.
 */
#include "terminal/online/pages/qzvoutputvaluespage.h"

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

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {
// State images: the first pair marks a row with children as open or closed, the second pair shows
// whether a row's flag is set. Rows that fit neither case get 0 in updateStateImages.
constexpr int kOutputStateMinus = 2, kOutputStatePlus = 3, kOutputStateSet = 4, kOutputStateClear = 5;
using TCM = TwoChannelModule;
} // namespace

// failSafe is fixed for the life of the page and picks the fields of ChannelEntry, the document
// mode and the transfer masks. The two derived constructors differ only in dialog id, caption and
// this switch.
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

// Looked up on every call instead of being kept, so it follows the document. A non-null result
// also proves that m_pDoc is set, which callers rely on before they use it.
ModuleRecord *CQZVOutputValuesPage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

// Returned by reference so that the same accessor reads and writes. Zero means the output has no
// substitute value: its cell stays blank and cannot be edited, but the number behind it is kept.
int &CQZVOutputValuesPage::flagOf(ChannelEntry &entry) const
{
    return m_failSafe ? entry.failSafeValid : entry.idleValid;
}

std::int64_t &CQZVOutputValuesPage::valueOf(ChannelEntry &entry) const
{
    return m_failSafe ? entry.failSafeValue : entry.idleValue;
}

// Gives -1 without a document. The offline idle mode sits in bits 4 and 5 of a system byte: 0x20
// gives (0x20 >> 4) & 3 = 2. Those two bits can also yield 3, which has no entry in the mode box,
// so callers check the range before selecting.
int CQZVOutputValuesPage::documentMode() const
{
    if (!m_pDoc)
        return -1;
    if (m_failSafe)
        return m_pDoc->GetFailSafeMode();
    return m_bOnline ? m_pDoc->m_idleModeMirror : (m_pDoc->m_sysData[2] >> 4) & 3;
}

// Needs a document; OnApply calls it only after record() has returned a module.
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
    // The position of an entry in this box is the mode number stored in the document, so the order
    // of the texts must not change. Only entry 2 makes the table editable.
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("1017"));
    m_mode->addItems({QStringLiteral("Reset outputs"), QStringLiteral("Hold last state"),
                      m_failSafe ? QStringLiteral("Assume fault mode") : QStringLiteral("Assume idle mode")});
    auto *label = new QLabel(QStringLiteral("(Global System Setting)"), this);
    label->setObjectName(QStringLiteral("2070"));
    top->addWidget(m_mode, 1);
    top->addWidget(label);
    layout->addLayout(top);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); },
                            QZVPageImages::SmallWithGroupMarks(), QZVPageImages::Checks());
    const int w = AverageCharWidth(m_grid) + 1;
    // The column numbers set here are used by CellText, buildRows and the click handling, so they
    // must be fixed before the value column is inserted and before the first row is built.
    if (const ModuleRecord *rec = record(); rec && rec->typeCode == 195) {
        // An interface module: its JZ modules first, then their channels.
        m_kvrColumn = 0;
        m_nameColumn = 1;
        m_valueColumn = 2;
        m_grid->InsertColumn(0, PageText(154).c_str(), 8 * w);
        m_grid->InsertColumn(1, PageText(153).c_str(), 8 * w);
    } else {
        m_grid->InsertColumn(0, PageText(4014).c_str(), 8 * w);
    }
    m_grid->InsertColumn(m_valueColumn, PageText(m_failSafe ? 4027 : 4034).c_str(), 16 * w);
    m_grid->m_nValueColumn = m_valueColumn;
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    m_grid->SetWindowText(PageText(4028));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear Table"), this);
    m_clear->setObjectName(QStringLiteral("1004"));
    row->addWidget(m_clear);
    layout->addLayout(row);
    // The activated signal fires only for a choice made by the user. Code that calls
    // setCurrentIndex therefore has to call OnModeChange itself.
    connect(m_mode, &QComboBox::activated, this, &CQZVOutputValuesPage::OnModeChange);
    connect(m_clear, &QPushButton::clicked, this, &CQZVOutputValuesPage::OnClearTable);
    if (!record()) {
        EndAtInit();
        return;
    }
    copyFromDocument();
    const int mode = documentMode();
    // A mode outside 0 to 2 leaves the box without a selection; OnModeChange then receives -1 and
    // disables the table. No rows exist yet, as they are built in OnSetActive.
    m_mode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : -1);
    OnModeChange(m_mode->currentIndex());
}

void CQZVOutputValuesPage::Reinit()
{
    if (!IsCreated() || !record())
        return;
    // Until that rebuild, OnApply also finds a table other than the known one and takes over only
    // the mode, because the rows no longer stand for the fresh copy.
    m_knownTable = nullptr; // rebuilt on the next activation
    copyFromDocument();
}

// An image set on the page itself wins over the one in the record. Null is possible when there is
// no record.
const std::uint8_t *CQZVOutputValuesPage::paramImage() const
{
    if (m_pParamImage)
        return m_pParamImage;
    const ModuleRecord *rec = record();
    return rec ? rec->paramImage : nullptr;
}

// Takes the inputs as well as the outputs, so indexes match the record's table: 2 inputs and 4
// outputs give 6 entries with the outputs at 2 to 5. Unsaved edits are lost.
void CQZVOutputValuesPage::copyFromDocument()
{
    const ModuleRecord *rec = record();
    const int total = rec && rec->channelTable ? rec->inputCount + rec->outputCount : 0;
    // Without a table both ends are null, which simply empties the copy.
    m_copy.assign(total ? rec->channelTable : nullptr, total ? rec->channelTable + total : nullptr);
    // The counter object is given the address of m_copy's data, and assign may have moved that, so
    // it has to be created anew after each copy.
    if (rec && rec->typeCode == 183 && !m_copy.empty())
        m_counter = std::make_unique<TwoChannelModule>(const_cast<ModuleRecord *>(rec), m_copy.data(),
                                                       const_cast<std::uint8_t *>(paramImage()));
    else
        m_counter.reset();
}

// Counts outputs from 0 and skips the inputs: with 8 inputs, output 3 is entry 11. Anything
// outside the copy gives null, including the -1 that results from a row whose lParam is 0.
const ChannelEntry *CQZVOutputValuesPage::OutputEntry(int output) const
{
    const ModuleRecord *rec = record();
    const int at = rec ? rec->inputCount + output : -1;
    return output >= 0 && at >= 0 && at < int(m_copy.size()) ? &m_copy[std::size_t(at)] : nullptr;
}

void CQZVOutputValuesPage::SetMode(int mode)
{
    // setCurrentIndex does not emit activated, so the change is passed on by hand.
    m_mode->setCurrentIndex(mode);
    OnModeChange(mode);
}

// Switches the table on for mode 2 and off for every other value, -1 included. The modified flag
// is only ever raised here: going back to the document's mode does not lower it, since values may
// have been edited too.
void CQZVOutputValuesPage::OnModeChange(int mode)
{
    const bool table = mode == 2;
    if (!table)
        m_grid->SelectItem(nullptr);
    m_grid->setEnabled(table);
    m_clear->setEnabled(table);
    updateStateImages(); // the group's mark greys with the grid
    if (mode != documentMode())
        SetModified(true);
}

// Display, editor choice and storing all take the format from here, so a value is read back in the
// same form in which it was shown.
int CQZVOutputValuesPage::channelFormat(const ChannelEntry &entry) const
{
    const ModuleRecord *rec = record();
    return QZVChannelFormat(entry, rec && rec->typeCode >= 128 && rec->typeCode <= 152);
}

int CQZVOutputValuesPage::valueSet() const
{
    return m_failSafe ? TCM::FailSafeValue : TCM::IdleValue;
}

// True only for the value rows of a counter module; its headings carry another group number. Such
// rows are addressed by channel and id, not by lParam.
bool CQZVOutputValuesPage::isCounterRow(const PropListNode *node) const
{
    return m_counter && node && node->ownerData[TCM::kOwnerGroup] == DWORD(TCM::kGroupValue);
}

ChannelEntry *CQZVOutputValuesPage::counterEntry(const PropListNode *node) const
{
    return isCounterRow(node) ? m_counter->GetChannelEntry(int(node->ownerData[TCM::kOwnerChannel]),
                                                           int(node->ownerData[TCM::kOwnerId]))
                              : nullptr;
}

// lParam counts from 1, so 1 stands for output 0. Counter rows are turned away first because their
// lParam must not be taken for an output number.
ChannelEntry *CQZVOutputValuesPage::outputOf(const PropListNode *node)
{
    if (!node || isCounterRow(node))
        return nullptr;
    return const_cast<ChannelEntry *>(OutputEntry(int(node->item.lParam) - 1));
}

// Compares the module with what buildRows remembered: table address, counts, the identities behind
// the lines of type 195, and the channel types of a counter. A change of values alone needs no new
// rows.
bool CQZVOutputValuesPage::needsRebuild() const
{
    const ModuleRecord *rec = record();
    if (!rec)
        return false;
    if (rec->channelTable != m_knownTable || rec->inputCount != m_knownInputs || rec->outputCount != m_knownOutputs)
        return true;
    if (rec->typeCode == 195 && KvrIdentsDiffer(rec->kvrTable, m_knownKvr, kKvrEntries))
        return true;
    return m_counter && (m_counter->GetChannelType(0) != m_counterTypes[0] || m_counter->GetChannelType(1) != m_counterTypes[1]);
}

void CQZVOutputValuesPage::buildRows()
{
    const ModuleRecord *rec = record();
    m_grid->setUpdatesEnabled(false);
    // The node this points to may be deleted below, so the pointer is dropped first. It is set
    // again only for a module with one-bit outputs.
    m_group = nullptr;
    // Remembered for needsRebuild and also for OnApply, which writes values only while the record
    // still has this table and these counts.
    m_knownTable = rec ? rec->channelTable : nullptr;
    m_knownInputs = rec ? rec->inputCount : -1;
    m_knownOutputs = rec ? rec->outputCount : -1;
    if (m_counter) {
        // The heading stays; its channel nodes are replaced.
        m_counterTypes[0] = m_counter->GetChannelType(0);
        m_counterTypes[1] = m_counter->GetChannelType(1);
        PropListNode *heading = m_grid->GetItemCount() > 0 ? m_grid->GetItemNode(0) : nullptr;
        // A first row of another group was left by a different layout, so everything goes and the
        // heading is created anew. A matching heading is handed on for reuse.
        if (heading && heading->ownerData[TCM::kOwnerGroup] != DWORD(TCM::kGroupOutputs)) {
            m_grid->DeleteAllItems();
            heading = nullptr;
        }
        FillCounterHeading(m_grid, *m_counter, heading, TCM::kGroupOutputs, m_nModuleIndex, {m_valueColumn});
    } else {
        m_grid->DeleteAllItems();
    }
    if (!m_counter && rec && rec->typeCode == 195) {
        std::memcpy(m_knownKvr, rec->kvrTable, sizeof m_knownKvr);
        for (int line = 0; line < 4; ++line) {
            PropListNode *heading = InsertKvrLine(m_grid, line);
            for (int pos = 0; heading && pos < 4; ++pos) {
                const KvrEntry *entry = &rec->kvrTable[4 * line + pos];
                int first = -1, last = -1;
                GetKvrOutputRange(rec->kvrTable, entry, &first, &last);
                // The range is cut to the outputs the record really has: with 8 outputs, a range
                // of 6 to 9 ends at 7.
                InsertKvrChannels(m_grid, heading, line, pos, first, std::min(last, rec->outputCount - 1), 0,
                                  {m_nameColumn, m_valueColumn});
            }
            if (heading)
                m_grid->Expand(heading, TVE_EXPAND);
        }
    } else if (!m_counter && rec && rec->outputCount > 0) {
        PropListNode *outputs = InsertChannelGroup(m_grid, 4029, rec->outputCount, 0, {1});
        // Only one-bit outputs can be shown and typed as one hexadecimal mask. The callback text
        // makes the grid ask CellText, so the mask follows each change of the outputs.
        if (outputs && rec->outputBits == 1) {
            m_group = outputs;
            m_grid->SetNodeText(outputs, 1, LPSTR_TEXTCALLBACK);
            outputs->editorKind = PLE_HEX;
        }
    }
    for (int column = 0; column <= m_valueColumn && m_grid->GetItemCount() > 0; ++column)
        FitGridColumn(m_grid, column);
    updateStateImages();
    m_grid->setUpdatesEnabled(true);
}

// Has to run after each change of a flag, of the mode or of an expanded row. Besides the images it
// sets editorKind, so a row with a cleared flag has no editor. Rows with children are tested
// first, which leaves the hexadecimal editor of the group heading untouched.
void CQZVOutputValuesPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        PropListNode *node = m_grid->GetItemNode(row);
        int state = 0;
        if (node->firstChild) {
            state = node->collapsed ? kOutputStatePlus : kOutputStateMinus;
        } else if (const ChannelEntry *entry = counterEntry(node)) {
            const bool set = flagOf(*entry) != 0;
            state = set ? kOutputStateSet : kOutputStateClear;
            node->editorKind = set ? m_counter->GetValueEditorKind(int(node->ownerData[TCM::kOwnerChannel]),
                                                                   int(node->ownerData[TCM::kOwnerId]))
                                   : PLE_NONE;
        } else if (const ChannelEntry *entry = outputOf(node)) {
            const bool set = flagOf(*entry) != 0;
            state = set ? kOutputStateSet : kOutputStateClear;
            node->editorKind = set ? QZVChannelEditorKind(channelFormat(*entry)) : PLE_NONE;
        }
        SetRowStateImage(m_grid, row, state);
        if (node == m_group)
            m_grid->SetItemImage(row, m_valueColumn, GroupMark());
    }
}

std::uint64_t CQZVOutputValuesPage::groupFlagMask() const
{
    return GroupChildMask(m_group, [this](const PropListNode *child) {
        const ChannelEntry *entry = OutputEntry(int(child->item.lParam) - 1);
        return entry && flagOf(*entry) != 0;
    });
}

// Picks the image for none, all or some of the outputs flagged: with 8 outputs, 0 flagged gives
// 12, 8 give 11 and 3 give 15 while the grid is enabled, or 14, 13 and 16 while it is disabled.
// Without a group the result is -1.
int CQZVOutputValuesPage::GroupMark() const
{
    if (!m_group)
        return -1;
    const std::uint64_t flagged = groupFlagMask();
    const int mark = flagged == 0 ? 0 : flagged == GroupFullMask(m_group) ? 1 : 2;
    static const int enabled[3] = {12, 11, 15}, disabled[3] = {14, 13, 16};
    return m_grid->isEnabled() ? enabled[mark] : disabled[mark];
}

bool CQZVOutputValuesPage::ClickGroupMark()
{
    if (!m_group || !m_grid->isEnabled() || m_mode->currentIndex() != 2)
        return false;
    // One flagged output is enough to make the click clear them all. With 3 of 8 flagged, the
    // first click clears those and the next one flags all 8. The values themselves are not
    // touched.
    const bool clear = groupFlagMask() != 0;
    ForEachGroupChild(m_group, [&](const PropListNode *child, int) {
        if (ChannelEntry *entry = const_cast<ChannelEntry *>(OutputEntry(int(child->item.lParam) - 1)))
            flagOf(*entry) = clear ? 0 : 1;
    });
    SetModified(true);
    updateStateImages();
    m_grid->viewport()->update();
    return true;
}

// Built from the values alone, so an output whose flag is cleared still counts if its value is not
// zero.
std::uint64_t CQZVOutputValuesPage::groupMask() const
{
    return GroupChildMask(m_group, [this](const PropListNode *child) {
        const ChannelEntry *entry = OutputEntry(int(child->item.lParam) - 1);
        return entry && valueOf(*entry) != 0;
    });
}

std::string CQZVOutputValuesPage::OutputText(int output) const
{
    const ChannelEntry *entry = OutputEntry(output);
    if (!entry || !flagOf(*entry))
        return {};
    return QZVChannelValueText(*entry, channelFormat(*entry), valueOf(*entry), paramImage());
}

// A negative column stands for the value column. The group heading is answered before the ordinary
// outputs because it has no entry of its own; its text is the mask, for instance $5.
std::string CQZVOutputValuesPage::CellText(const PropListNode *node, int column) const
{
    if (!node)
        return {};
    if (column < 0)
        column = m_valueColumn;
    if (column == m_kvrColumn)
        return {};
    if (column == m_nameColumn) {
        const ChannelEntry *entry = isCounterRow(node) ? nullptr : OutputEntry(int(node->item.lParam) - 1);
        return entry ? ChannelRowName(entry->number, entry->channelType) : std::string();
    }
    if (node == m_group)
        return PageFormat("$%x", {static_cast<long long>(groupMask())});
    if (const ChannelEntry *entry = counterEntry(node)) {
        std::string text;
        if (flagOf(*entry)) {
            if (m_failSafe)
                m_counter->FormatFailSafeValue(text, node);
            else
                m_counter->FormatIdleValue(text, node);
        }
        return text;
    }
    return OutputText(int(node->item.lParam) - 1);
}

// Refused unless the box stands at mode 2. Only the flag changes, so switching an output off and
// on again brings back its former value.
bool CQZVOutputValuesPage::ToggleFlag(int output)
{
    ChannelEntry *entry = const_cast<ChannelEntry *>(OutputEntry(output));
    if (!entry || m_mode->currentIndex() != 2)
        return false;
    int &flag = flagOf(*entry);
    flag = !flag;
    SetModified(true);
    updateStateImages();
    m_grid->viewport()->update();
    return true;
}

// The value is converted with the channel's format and unit and stored in the page's copy. If it
// is refused, the reason is shown and the page is not marked as modified.
bool CQZVOutputValuesPage::SetOutputValue(int output, std::int64_t value)
{
    ChannelEntry *entry = const_cast<ChannelEntry *>(OutputEntry(output));
    if (!entry)
        return false;
    const auto unit = QZVChannelUnit(*entry, paramImage());
    std::string why;
    if (!QZVStoreScaledValue(value, entry->bits, channelFormat(*entry), unit.get(), &valueOf(*entry), &why)) {
        PageMessage(why, QZVMsg::IconExclamation);
        return false;
    }
    SetModified(true);
    m_grid->viewport()->update();
    return true;
}

// Bit n goes to the nth child: a mask of 5 sets the first and third outputs to 1 and the others to
// 0. Entries wider than one bit are skipped, and the flags stay as they are.
void CQZVOutputValuesPage::SetGroupMask(std::uint64_t mask)
{
    ForEachGroupChild(m_group, [&](const PropListNode *child, int bit) {
        ChannelEntry *entry = const_cast<ChannelEntry *>(OutputEntry(int(child->item.lParam) - 1));
        if (entry && entry->bits == 1)
            valueOf(*entry) = std::int64_t((mask >> bit) & 1);
    });
    SetModified(true);
    m_grid->viewport()->update();
}

PropListNode *CQZVOutputValuesPage::CounterRow(int channel, int kind) const
{
    return m_counter ? FindCounterRow(m_grid, TCM::kGroupOutputs, channel, kind) : nullptr;
}

void CQZVOutputValuesPage::ClickStateImage(PropListNode *node)
{
    // An enabled grid implies mode 2, because OnModeChange ties the two together. That is why the
    // counter branch below needs no test of the mode.
    if (!node || !m_grid->isEnabled())
        return;
    if (node->firstChild) {
        m_grid->Expand(node, TVE_TOGGLE);
        // Expanding alters the mark of this row and which rows are on show, so the images are
        // assigned again.
        updateStateImages();
        return;
    }
    if (ChannelEntry *entry = counterEntry(node)) {
        flagOf(*entry) = !flagOf(*entry);
        SetModified(true);
        updateStateImages();
        m_grid->viewport()->update();
        return;
    }
    ToggleFlag(int(node->item.lParam) - 1);
}

// Loads the grid's edit fields with the current value and its limits; false keeps the editor
// closed. A row whose flag is cleared is refused, so a value can be typed only after the output
// has been switched on.
bool CQZVOutputValuesPage::beginEdit(PropListNode *node)
{
    if (!node || m_mode->currentIndex() != 2)
        return false;
    if (node == m_group) {
        m_grid->m_nValue = std::int64_t(groupMask());
        m_grid->m_nDecimals = 0;
        m_grid->m_nMinU = 0;
        // The upper limit has one bit for each child, so a mask naming outputs that do not exist
        // cannot be entered.
        m_grid->m_nMaxU = GroupFullMask(node);
        return true;
    }
    if (const ChannelEntry *entry = counterEntry(node)) {
        return flagOf(*entry)
            && m_counter->SetupValueEditor(m_grid, valueSet(), int(node->ownerData[TCM::kOwnerChannel]),
                                           int(node->ownerData[TCM::kOwnerId])) == 0;
    }
    const ChannelEntry *entry = outputOf(node);
    if (!entry || !flagOf(*entry))
        return false;
    return QZVBeginChannelEdit(m_grid, *entry, channelFormat(*entry), node->editorKind, valueOf(*entry), paramImage());
}

// Takes the edited value from the grid into the page's copy. False means it was refused, and the
// page is then not marked as modified.
bool CQZVOutputValuesPage::endEdit(PropListNode *node)
{
    if (!node || m_mode->currentIndex() != 2)
        return false;
    if (node == m_group) {
        SetGroupMask(std::uint64_t(m_grid->m_nValue));
        return true;
    }
    if (isCounterRow(node)) {
        // The counter object reports success as 0.
        if (m_counter->StoreEditedValue(m_grid, valueSet(), int(node->ownerData[TCM::kOwnerChannel]),
                                        int(node->ownerData[TCM::kOwnerId])) != 0)
            return false;
    } else {
        ChannelEntry *entry = outputOf(node);
        if (!entry)
            return false;
        std::string why;
        if (!QZVEndChannelEdit(m_grid, *entry, channelFormat(*entry), node->editorKind, &valueOf(*entry), paramImage(),
                               &why)) {
            // A refusal without a text is passed on silently.
            if (!why.empty())
                PageMessage(why, QZVMsg::IconExclamation);
            return false;
        }
    }
    SetModified(true);
    m_grid->viewport()->update();
    return true;
}

// Runs an edit from code along the same path as one made in the grid: enter changes the grid's
// edit fields between loading and storing. Without enter, the loaded value is stored again.
bool CQZVOutputValuesPage::EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter)
{
    if (!beginEdit(node))
        return false;
    if (enter)
        enter(m_grid);
    return endEdit(node);
}

LRESULT CQZVOutputValuesPage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        UINT flags = 0;
        int column = -1;
        PropListNode *node = m_grid->GetItemNode(m_grid->SubItemHitTest(info->ptAction, &column, &flags));
        // The state image acts on any row, whereas the second icon counts only in the value column
        // of the group heading.
        if (node && (flags & LVHT_ONITEMSTATEICON))
            ClickStateImage(node);
        else if (node && node == m_group && column == m_valueColumn && (flags & LVHT_ONITEMICON))
            ClickGroupMark();
        return 0;
    }
    // The text goes into a member, not a local, so it outlives this call.
    return ValueCellNotify(
        header, m_valueColumn, m_cell, [this](PropListNode *node, int column) { return CellText(node, column); },
        [this](PropListNode *node) { return beginEdit(node); }, [this](PropListNode *node) { return endEdit(node); });
}

bool CQZVOutputValuesPage::OnSetActive()
{
    CQZVPropertyPage::OnSetActive();
    if (needsRebuild()) {
        // The copy comes first because buildRows looks at m_counter, which is created along with
        // it.
        copyFromDocument();
        buildRows();
    }
    // Each activation while online reads the terminal again; if that succeeds, OnReset replaces
    // edits that were not applied.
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
    // Stays at -1 if the upload brings no mode, and the document's mirror is then left alone.
    int mode = -1;
    ModuleRecordPtr up = UploadSameModule(this, m_pDoc, mask, m_nModuleIndex, [&](CQZVUploadEngine &e) {
        mode = m_failSafe ? e.m_failSafeMode : e.m_idleMode;
    });
    if (!up)
        return;
    // Fetched again so that no pointer from before the upload is used.
    rec = record();
    for (int i = 0; rec->channelTable && up->channelTable && i < rec->outputCount; ++i) {
        // Outputs are matched by position, each side counting from the end of its own inputs. Only
        // the flag and the value are taken; the rest of the entry remains the document's.
        ChannelEntry &mine = rec->channelTable[rec->inputCount + i];
        ChannelEntry &theirs = up->channelTable[up->inputCount + i];
        flagOf(mine) = flagOf(theirs);
        valueOf(mine) = valueOf(theirs);
    }
    up.reset();
    if (mode >= 0) {
        // Stored in the mirror, which is where documentMode looks for the idle mode while online;
        // OnReset below then shows it.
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
    // Has to follow OnModeChange, which raises the flag when the box shows -1 for a stored mode of
    // 3.
    SetModified(false);
    updateStateImages();
    m_grid->viewport()->update();
    // A disabled grid gets no selected row, in line with OnModeChange.
    if (m_grid->GetItemCount() > 0 && m_grid->isEnabled()) {
        FitGridColumn(m_grid, 0);
        FitGridColumn(m_grid, 1);
        m_grid->SelectItem(m_grid->GetItemNode(0));
    }
}

// Acts at once, without waiting for OnApply. Online, the terminal has to accept the command first;
// if it fails, the document stays unchanged. The closing OnReset also drops edits and a mode
// choice that were not applied.
bool CQZVOutputValuesPage::OnClearTable()
{
    ModuleRecord *rec = record();
    if (!rec)
        return false;
    if (m_bOnline && !RunPageDownload(this, [&](CQZVDownloadEngine &e) {
            e.m_operationMask = m_failSafe ? 0x200000 : 0x40000;
            e.m_moduleIndex = m_nModuleIndex;
            e.m_modules[m_nModuleIndex] = rec;
        }))
        return false;
    for (int i = 0; rec->channelTable && i < rec->outputCount; ++i) {
        ChannelEntry &entry = rec->channelTable[rec->inputCount + i];
        // A cleared table means every output has an explicit value of 0, not that the outputs are
        // without a value.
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
    // The page's values of every output into the document; what it had is kept for a refusal.
    std::vector<ChannelEntry> kept;
    // rec is captured by reference, so the record fetched again further down is the one written.
    // Saved entries are in output order, so kept[i] belongs to output i.
    auto writeOutputs = [&] {
        for (int i = 0; rec->channelTable && i < rec->outputCount; ++i) {
            const ChannelEntry *mine = OutputEntry(i);
            if (!mine)
                break;
            ChannelEntry &entry = rec->channelTable[rec->inputCount + i];
            kept.push_back(entry);
            flagOf(entry) = flagOf(*mine);
            valueOf(entry) = valueOf(*mine);
        }
    };
    // The page's values belong to the table its rows were built from; when the module page has
    // changed the module since (another table or other counts) only the mode is taken.
    const bool knownTable = rec->channelTable == m_knownTable && rec->inputCount == m_knownInputs
                            && rec->outputCount == m_knownOutputs;
    if (!knownTable) {
        // nothing of the table is written
    } else if (m_bOnline) {
        // Comes before the first write, so leaving here needs nothing undone.
        if (!CheckModuleBeforeWrite(this, m_pDoc, m_nModuleIndex))
            return false;
        rec = record();
        // The engine is handed the document's own record, so the new values must be in it before
        // the download starts.
        if (rec->outputCount > 0)
            writeOutputs();
        const bool written = RunPageDownload(this, [&](CQZVDownloadEngine &e) {
            (m_failSafe ? e.m_failSafeMode : e.m_idleMode) = mode;
            // A module without outputs has no table to send, so only the global mode goes out,
            // with no module index.
            if (rec->outputCount == 0) {
                e.m_operationMask = m_failSafe ? 0x80000 : 0x10000;
                e.m_moduleIndex = -1;
                return;
            }
            OperationMask mask = m_failSafe ? 0x180000 : 0x30000;
            // With nothing selected in the box, the mode's bit is taken out and only the table is
            // sent: 0x180000 becomes 0x100000, and 0x30000 becomes 0x20000.
            if (mode < 0)
                mask &= m_failSafe ? ~OperationMask(0x80000) : ~OperationMask(0x10000);
            e.m_operationMask = mask;
            e.m_moduleIndex = m_nModuleIndex;
            e.m_modules[m_nModuleIndex] = rec;
        });
        if (!written) {
            // The document keeps what it had; the mode is not stored either.
            for (std::size_t i = 0; i < kept.size(); ++i) {
                // The loop runs over the saved entries, not over outputCount, because writeOutputs
                // stops early if the page's copy is shorter.
                ChannelEntry &entry = rec->channelTable[rec->inputCount + int(i)];
                flagOf(entry) = flagOf(kept[i]);
                valueOf(entry) = valueOf(kept[i]);
            }
            return false;
        }
    } else {
        writeOutputs();
    }
    // An empty selection leaves the document's mode as it was. Online, this point is reached only
    // after a successful download or when the table was not the known one.
    if (mode >= 0)
        setDocumentMode(mode);
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews();
    return CQZVPropertyPage::OnApply();
}
