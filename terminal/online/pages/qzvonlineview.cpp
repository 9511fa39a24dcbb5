/*
 * Shows the terminal's modules as a tree in a grid, with lines and positions below interface
 * modules. The rows hold only their place (slot, line, position) in ownerData, and CellText works
 * out the texts from the module record each time the grid asks. New values therefore need just a
 * repaint through OnUpdate, while a change in the modules themselves needs RebuildRows; signals of
 * the document start both. Below a module of type 183 the rows come from TwoChannelModule, which
 * also formats their values.
 */
#include "terminal/online/pages/qzvonlineview.h"

#include "terminal/online/pages/qzvpagesupport.h"

#include "platform/codepage.h"
#include "shell/mainframe.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>

#include <cstring>

namespace {

constexpr int kImageFolder = 1, kImageModule = 4, kImagePosition = 6;
// A row has a single state image, so StateImage has to choose between these marks and a diagnosis.
constexpr int kViewStateMinus = 6, kViewStatePlus = 7;

// Column 0 keeps the text given at insertion; the others are asked for through LVN_GETDISPINFOA.
void setCallbacks(CPropListCtrl *grid, PropListNode *node)
{
    for (int column = 1; column < grid->GetColumnCount(); ++column)
        grid->SetNodeText(node, column, LPSTR_TEXTCALLBACK);
}

// Treats the rows below the node but not the node itself, which insertRow has already done.
void setCallbacksBelow(CPropListCtrl *grid, PropListNode *node)
{
    for (PropListNode *child = node->firstChild; child; child = child->nextSibling) {
        setCallbacks(grid, child);
        setCallbacksBelow(grid, child);
    }
}

PropListNode *insertRow(CPropListCtrl *grid, PropListNode *parent, const std::string &text, int image)
{
    LVITEMA item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // The item structure takes a writable pointer, hence the copy.
    std::string copy = text;
    item.pszText = copy.data();
    item.iImage = image;
    PropListNode *node = grid->InsertItem(&item, parent, TVI_LAST);
    if (node)
        setCallbacks(grid, node);
    return node;
}

// The view answers double clicks itself (a toggle on the first column, the module's properties
// elsewhere), so the grid must not take them for its own toggle.
void ownDoubleClicks(PropListNode *node)
{
    for (PropListNode *child = node->firstChild; child; child = child->nextSibling) {
        child->toggleOnDoubleClick = 0;
        ownDoubleClicks(child);
    }
}

// The grid's root is a node too, so a module row is one whose parent has no parent. From a
// position the climb goes over its line to the module row and stops there; null stays null.
const PropListNode *topRow(const PropListNode *node)
{
    while (node && node->parent && node->parent->parent)
        node = node->parent;
    return node;
}

} // namespace

CQZVOnlineView::CQZVOnlineView(CQZVKonfDoc *doc, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName(QStringLiteral("CQZVOnlineView"));
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(),
                            QZVPageImages::States(), rect());
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4001).c_str(), 9 * w);
    m_grid->InsertColumn(1, PageText(4052).c_str(), 30 * w);
    m_grid->InsertColumn(2, PageText(4032).c_str(), 24 * w);
    m_grid->InsertColumn(3, PageText(4029).c_str(), 24 * w);
    m_grid->InsertColumn(4, PageText(4015).c_str(), 24 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->m_nValueColumn = -1; // shown only: no cell is an editor
    if (m_doc) {
        // The hint 0 asks OnUpdate for a full refresh.
        connect(m_doc, &CQZVKonfDoc::viewsUpdated, this, [this] { OnUpdate(0); });
        connect(m_doc, &CQZVKonfDoc::onlineRowsRebuildRequested, this, [this] {
            RebuildRows();
            // Stays false while the grid is empty, so the next OnUpdate tries to build the rows
            // again.
            m_rowsBuilt = m_grid->GetItemCount() > 0;
        });
    }
    OnUpdate(0);
}

CQZVOnlineView::~CQZVOnlineView() = default;

// Goes by the module row, so a row at any depth leads to its slot, even one whose own owner words
// mean something else. Without a node the result is -1.
int CQZVOnlineView::SlotOfNode(const PropListNode *node)
{
    const PropListNode *top = topRow(node);
    return top ? int(top->ownerData[1]) : -1;
}

// Throws away all rows along with their open or closed state, which is why OnUpdate calls it only
// while there are none.
void CQZVOnlineView::RebuildRows()
{
    m_grid->setUpdatesEnabled(false);
    m_grid->DeleteAllItems();
    for (int slot = 0; m_doc && slot < kSlotCount; ++slot) {
        ModuleRecord *rec = m_doc->GetModule(slot);
        if (!rec)
            break; // the first empty slot ends the terminal
        PropListNode *row = insertRow(m_grid, TVI_ROOT, std::to_string(slot), kImageModule);
        if (!row)
            continue;
        row->ownerData[0] = kGroupModule;
        row->ownerData[1] = DWORD(slot);
        if (rec->typeCode == 183) {
            // These rows are not made by insertRow, so their columns have to be set to callbacks
            // afterwards.
            TwoChannelModule(rec).InsertStatusItems(m_grid, row);
            // The value rows keep their own owner words; their texts are asked like all others.
            setCallbacksBelow(m_grid, row);
        } else if (rec->typeCode == 195) {
            // The four lines are inserted before it is known whether a position is occupied. If
            // none is, they are deleted again, and the module is left without children and so
            // without an expand mark.
            bool any = false;
            PropListNode *lines[4] = {};
            for (int line = 0; line < 4; ++line) {
                lines[line] = insertRow(m_grid, row, KvrLineText(line), kImageFolder);
                if (!lines[line])
                    continue;
                lines[line]->ownerData[0] = kGroupLine;
                lines[line]->ownerData[1] = DWORD(slot);
                lines[line]->ownerData[2] = DWORD(line);
                for (int position = 0; position < 4; ++position) {
                    if (rec->kvrTable[4 * line + position].ident == 0)
                        continue;
                    any = true;
                    char name[16];
                    std::snprintf(name, sizeof name, "M%d", position);
                    PropListNode *pos = insertRow(m_grid, lines[line], name, kImagePosition);
                    if (!pos)
                        continue;
                    pos->ownerData[0] = kGroupPosition;
                    pos->ownerData[1] = DWORD(slot);
                    pos->ownerData[2] = DWORD(line);
                    pos->ownerData[3] = DWORD(position);
                }
                m_grid->Expand(lines[line], TVE_COLLAPSE);
            }
            if (!any) {
                for (PropListNode *line : lines)
                    m_grid->DeleteItem(line);
            }
        }
    }
    // Has to wait until the rows are in, those of TwoChannelModule included, because it walks the
    // finished tree.
    ownDoubleClicks(m_grid->GetRootNode());
    m_grid->SelectItem(nullptr);
    if (m_grid->GetItemCount() > 0) {
        FitGridColumn(m_grid, 0);
        FitGridColumn(m_grid, 1);
        FitGridColumn(m_grid, 4);
    }
    // With the remembered values at 0, a diagnosis that is already present counts as new at the
    // next OnUpdate and opens its line.
    std::memset(m_lineDiag, 0, sizeof m_lineDiag);
    updateStateImages();
    m_grid->setUpdatesEnabled(true);
}

// The hint limits the repainting: below 1 the whole view is repainted, 1 to 48 redraws just the
// module row of slot hint - 1 (5 means slot 4), and above 48 nothing more is redrawn. Opening
// changed lines and setting the state images happens with each of them.
void CQZVOnlineView::OnUpdate(int hint)
{
    if (!m_rowsBuilt) {
        RebuildRows();
        m_rowsBuilt = m_grid->GetItemCount() > 0;
    }
    // A newly faulted interface position is opened once.
    int r = 0;
    for (PropListNode *row = m_grid->GetRootNode()->firstChild; row; row = row->nextSibling, ++r) {
        const int slot = int(row->ownerData[1]);
        const ModuleRecord *rec = m_doc ? m_doc->GetModule(slot) : nullptr;
        // r counts the module rows and indexes m_lineDiag, hence the limit of 48.
        if (!rec || rec->typeCode != 195 || !row->firstChild || r >= 48)
            continue;
        for (PropListNode *line = row->firstChild; line; line = line->nextSibling) {
            for (PropListNode *pos = line->firstChild; pos; pos = pos->nextSibling) {
                const int i = int(pos->ownerData[2] * 4 + pos->ownerData[3]);
                // channelTable holds the inputs first and the outputs after them: with 16 inputs,
                // output 2 is element 18.
                const int out = i < rec->outputCount && rec->channelTable ? rec->channelTable[rec->inputCount + i].diagFlag : 0;
                const int in = i < rec->inputCount && rec->channelTable ? rec->channelTable[i].diagFlag : 0;
                // Packs both flags into one value for the comparison, the output in the low byte
                // and the input in the high byte: output 3 and input 5 give 0x0503.
                const std::uint16_t value = std::uint16_t(out | (in << 8));
                // Any change opens the line, a return to 0 included. An unchanged value does not,
                // so a line the user has closed stays closed until its diagnosis changes.
                if (value != m_lineDiag[r][i]) {
                    m_grid->Expand(row, TVE_EXPAND);
                    m_grid->Expand(line, TVE_EXPAND);
                    FitGridColumn(m_grid, 0);
                    m_lineDiag[r][i] = value;
                }
            }
        }
    }
    // Follows the opening of lines, which changes both the rows on show and their marks.
    updateStateImages();
    if (hint >= 1 && hint <= 48) {
        for (int row = 0; row < m_grid->GetItemCount(); ++row) {
            PropListNode *node = m_grid->GetItemNode(row);
            // Only the module row matches; the rows below it are not redrawn for such a hint.
            if (node && !node->parent->parent && int(node->ownerData[1]) == hint - 1)
                m_grid->RedrawItems(row, row);
        }
        return;
    }
    if (hint > 48)
        return;
    m_grid->viewport()->update();
    if (m_grid->GetItemCount() > 0) {
        FitGridColumn(m_grid, 1);
        FitGridColumn(m_grid, 4);
    }
}

int CQZVOnlineView::GetSelectedSlot() const
{
    return SlotOfNode(m_grid->GetSelectedNode());
}

// Two separate answers: handled says whether the command belongs to this view, the result whether
// it can be used now. Properties without a selected module is handled but disabled.
bool CQZVOnlineView::IsViewCommandEnabled(int id, bool *handled) const
{
    *handled = id == FrameCmd::Properties;
    if (id != FrameCmd::Properties)
        return false;
    const int slot = GetSelectedSlot();
    return m_doc && slot >= 0 && m_doc->GetModule(slot);
}

bool CQZVOnlineView::OnViewCommand(int id)
{
    if (id != FrameCmd::Properties)
        return false;
    const int slot = GetSelectedSlot();
    // Tested again here because a double click comes straight to this method without asking
    // IsViewCommandEnabled.
    if (!m_doc || slot < 0 || !m_doc->GetModule(slot))
        return false;
    m_doc->ShowModuleProperties(slot, 1);
    return true;
}

// Looks at the output first, then at the input with the same index, and joins what it finds with
// "; ". With 16 inputs, index 5 and code 7 on the output, it reads element 21 and yields "7 - ",
// the error text and " [O5]".
std::string CQZVOnlineView::positionDiagnosis(const ModuleRecord *rec, int index)
{
    std::string parts[2];
    for (int side = 0; side < 2; ++side) {
        const bool output = side == 0;
        if (!rec->channelTable || index >= (output ? rec->outputCount : rec->inputCount))
            continue;
        const int code = rec->channelTable[output ? rec->inputCount + index : index].diagFlag;
        if (code == 0)
            continue;
        // The callback repaints the grid, which makes it ask for this cell again; an empty text
        // shows as "?".
        std::string text = ErrorTextOnce(code, this, [this] { m_grid->viewport()->update(); });
        if (text.empty())
            text = "?";
        char name[16];
        std::snprintf(name, sizeof name, output ? "O%d" : "I%d", index);
        parts[side] = std::to_string(code) + " - " + text + " [" + name + "]";
    }
    if (!parts[0].empty() && !parts[1].empty())
        return parts[0] + "; " + parts[1];
    return parts[0].empty() ? parts[1] : parts[0];
}

// Tells three kinds of row apart: the module row, an interface position and a value row of type
// 183. Line rows match none of them and get empty cells, as does a row whose slot has no record.
std::string CQZVOnlineView::CellText(const PropListNode *node, int column)
{
    const int slot = SlotOfNode(node);
    ModuleRecord *rec = m_doc ? m_doc->GetModule(slot) : nullptr;
    if (!rec || !node)
        return {};
    const int group = int(node->ownerData[0]);
    // The group alone is not enough, since the value rows of a type 183 module have owner words of
    // their own; only the depth proves a module row.
    if (!node->parent->parent && group == kGroupModule) {
        switch (column) {
        case 1: {
            std::string text = GetModuleText(rec->catalogIndex);
            // The name comes from the catalogue, failing that from the terminal's texts, and
            // failing both the cell shows type numbers and channel counts.
            if (text.empty()) {
                text = rec->terminalTypeText;
                if (!text.empty() && rec->terminalModuleText[0])
                    text += std::string(" - ") + rec->terminalModuleText;
            }
            if (text.empty())
                return PageText(4011, {rec->typeCode, rec->subcode, rec->inputCount, rec->inputBits, rec->outputCount,
                                       rec->outputBits});
            // A chosen variant stands in brackets after the name, unless its name is "-" or empty;
            // without a variant the channel counts are shown instead.
            if (rec->variant > 0) {
                const std::string variant = GetModuleVariantName(rec->catalogIndex, rec->variant);
                return variant == "-" || variant.empty() ? text : text + " (" + variant + ")";
            }
            return PageText(4010, {text, rec->inputCount, rec->inputBits, rec->outputCount, rec->outputBits});
        }
        case 2:
        case 3: {
            std::string out;
            if (rec->channelTable) {
                if (column == 2)
                    FormatChannelValues(rec, rec->channelTable, rec->inputCount, 4013, out);
                else
                    FormatChannelValues(rec, rec->channelTable + rec->inputCount, rec->outputCount, 4012, out);
            }
            return out;
        }
        case 4:
            return FormatModuleDiagnosis(rec);
        default:
            return {};
        }
    }
    if (rec->typeCode == 195 && group == kGroupPosition) {
        const int line = int(node->ownerData[2]), position = int(node->ownerData[3]);
        const int index = line * 4 + position;
        switch (column) {
        case 1: {
            const int ident = rec->kvrTable[index].ident;
            // The same numbering as in CQZVKVRPage::ModuleName, with a number such as -42- for an
            // ident without a text.
            const std::string text = GetModuleText(1000 + ident);
            return text.empty() ? "-" + std::to_string(unsigned(ident)) + "-" : text;
        }
        case 2:
        case 3: {
            std::string out;
            if (rec->channelTable) {
                if (column == 2)
                    FormatKvrChannelBits(rec, rec->channelTable, line, position, 4013, out);
                else
                    FormatKvrChannelBits(rec, rec->channelTable + rec->inputCount, line, position, 4012, out);
            }
            return out;
        }
        case 4:
            return positionDiagnosis(rec, index);
        default:
            return {};
        }
    }
    if (rec->typeCode == 183 && (column == 2 || column == 3)) {
        std::string out;
        TwoChannelModule module(rec);
        if (column == 2)
            module.FormatInputText(out, node);
        else
            module.FormatOutputText(out, node);
        return out;
    }
    return {};
}

// Line rows show their expand mark and positions their own diagnosis. For the other rows the
// module's diagnosis comes first, so a faulted interface module shows that instead of plus or
// minus; it can still be toggled, as toggleRow asks only for children.
int CQZVOnlineView::StateImage(const PropListNode *node) const
{
    const int slot = SlotOfNode(node);
    const ModuleRecord *rec = m_doc ? m_doc->GetModule(slot) : nullptr;
    if (!rec)
        return 0;
    const int group = int(node->ownerData[0]);
    const bool top = !node->parent->parent;
    const int expandMark = node->firstChild ? (node->collapsed ? kViewStatePlus : kViewStateMinus) : 0;
    if (!top && rec->typeCode == 195 && group == kGroupLine)
        return expandMark;
    if (!top && rec->typeCode == 195 && group == kGroupPosition) {
        const int i = int(node->ownerData[2] * 4 + node->ownerData[3]);
        int code = i < rec->outputCount && rec->channelTable ? rec->channelTable[rec->inputCount + i].diagFlag : 0;
        // The output's code wins; the input's is used only when the output has none.
        if (code == 0)
            code = i < rec->inputCount && rec->channelTable ? rec->channelTable[i].diagFlag : 0;
        return DiagnosisStateImage(code, false);
    }
    if (rec->diagCode != 0)
        return DiagnosisStateImage(rec->diagCode, false);
    return (rec->typeCode == 195 || rec->typeCode == 183) ? expandMark : 0;
}

void CQZVOnlineView::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row)
        SetRowStateImage(m_grid, row, StateImage(m_grid->GetItemNode(row)));
}

// Opens everything below the node but not the node itself, which toggleRow has just opened.
void CQZVOnlineView::expandAll(PropListNode *node)
{
    for (PropListNode *child = node->firstChild; child; child = child->nextSibling) {
        if (child->firstChild) {
            m_grid->Expand(child, TVE_EXPAND);
            expandAll(child);
        }
    }
}

// A click on a row's state image or a double click on its first column: open or close the row;
// a row opened so opens every row below it too.
void CQZVOnlineView::toggleRow(PropListNode *node)
{
    if (!node->firstChild)
        return;
    m_grid->Expand(node, TVE_TOGGLE);
    // Read after the toggle, so it tells the new state. Opening brings further rows into view, so
    // the first column is fitted again.
    if (!node->collapsed) {
        expandAll(node);
        FitGridColumn(m_grid, 0);
    }
    updateStateImages();
}

LRESULT CQZVOnlineView::onNotify(NMHDR *header)
{
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        if (info->item.mask & LVIF_TEXT) {
            // Kept in a member because the grid gets only a pointer, which must stay valid after
            // the return.
            m_cell = CellText(reinterpret_cast<const PropListNode *>(info->item.lParam), info->item.iSubItem);
            info->item.pszText = m_cell.data();
        }
        return 0;
    }
    case LVN_BEGINLABELEDITA:
        // Nonzero refuses the editor.
        return 1;
    case NM_CLICK:
        if (PropListNode *node = StateImageClicked(m_grid, header))
            toggleRow(node);
        return 0;
    case NM_DBLCLK: {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        PropListNode *node = reinterpret_cast<PropListNode *>(info->lParam);
        if (node && info->iSubItem == 0) {
            toggleRow(node);
        } else if (node) {
            // Properties goes by the selection and not by the node reported here, so it counts on
            // the click having selected the row.
            OnViewCommand(FrameCmd::Properties);
        }
        return 0;
    }
    default:
        return 0;
    }
}

void CQZVOnlineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_grid->setGeometry(rect());
    if (m_grid->GetItemCount() > 0)
        FitGridColumn(m_grid, 4);
}

// The menu uses the main frame's actions, so it needs that frame as the window and otherwise does
// not open.
void CQZVOnlineView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *frame = qobject_cast<CMainFrame *>(window());
    if (!frame)
        return;
    QPoint at = event->globalPos();
    // A menu called by key has no useful mouse position, so it opens at the label of the selected
    // row, scrolled into view first. With no selected row, or a label centre still outside the
    // viewport, the first row is selected and the menu opens at the topmost visible one.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        int row = m_grid->FindNodeRow(m_grid->GetSelectedNode());
        if (row >= 0)
            m_grid->EnsureRowVisible(row, FALSE);
        QRect rect = row >= 0 ? m_grid->GetSubItemRect(row, 0, LVIR_LABEL) : QRect();
        if (row < 0 || !m_grid->viewport()->rect().contains(rect.center())) {
            if (m_grid->GetItemCount() > 0)
                m_grid->SelectItem(m_grid->GetItemNode(0));
            rect = m_grid->GetSubItemRect(m_grid->GetTopIndex(), 0, LVIR_LABEL);
        }
        at = m_grid->viewport()->mapToGlobal(rect.center());
    }
    // Done before the menu is filled, because the selection may just have changed and the shared
    // actions carry the enabled state.
    frame->UpdateCommandStates();
    QMenu menu(this);
    // A 0 stands for a separator. The actions stay the frame's property; the menu only borrows
    // them.
    for (int id : {FrameCmd::Refresh, FrameCmd::FileSave, 0, 40010, 40009, 0, FrameCmd::Editor, FrameCmd::Online, 0,
                   FrameCmd::Properties})
        id == 0 ? (void)menu.addSeparator() : menu.addAction(frame->Action(id));
    menu.exec(at);
}
