/*
 * Holds the editing state of a ladder program and turns mouse positions, typed text and commands
 * into recorded changes of its networks. A hit test, a search or a located command target fills
 * m_info, and the edit, command and drag methods work on what it names. CommitEdit, ExecuteCommand
 * and EndDrag call BeginChange before they touch a network, so that undo has its earlier state.
 * Pointers in m_info lead into the live expression tree, so commands, undo and drops reset it and
 * a field must be located again afterwards. Rectangles in m_info are relative to the network's
 * top, which editorWords[2] holds in document coordinates; ToWindow adds it and takes off the
 * scroll positions.
 */
#include "ladder/editor/networklisteditor.h"

#include "ladder/dragstate.h"

#include "ladder/ladderhost.h"
#include "ladder/ldassign.h"
#include "ladder/watchline.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/newboxexpr.h"
#include "ladder/outputitem.h"
#include "ladder/paintparams.h"
#include "ladder/scanner.h"
#include "platform/textformat.h"

#include <algorithm>
#include <cstdio>

namespace ladder {

NetworkListEditor::NetworkListEditor(NetworkListWindow &list)
    : m_list(list)
{
    // The list records changes into this stack, so it must be attached before BeginChange is first
    // used.
    m_list.GetList().SetUndo(&m_undo);
}

NetworkListEditor::~NetworkListEditor()
{
    // The stack is a member and dies with the editor while the list lives on, so the list must not
    // keep the pointer.
    m_list.GetList().SetUndo(nullptr);
}

// Adds up the network heights until the band holding y is found. Bands include their top and
// exclude their bottom: with heights 100 and 60, y = 100 hits the second network with localY 0. A
// y inside a band makes that network the whole selection and replaces m_info even when no element
// is hit and the result is false; a y outside the bands changes nothing.
bool NetworkListEditor::HitTest(int x, int y)
{
    const int u = GridUnit();
    const int left = Paint().numberColumnWidth + 1;
    int top = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        Network *network = m_list.GetNetwork(i);
        const int height = network->GetHeight();
        if (y >= top && y < top + height) {
            m_network = i;
            m_anchor = m_end = i;
            m_firstSelected = m_lastSelected = i;
            m_info = EditInfo{};
            m_info.network = network;
            m_info.editorWords[0] = i;
            m_info.editorWords[2] = top;
            const int localY = y - top;
            // The max keeps the division valid while the grid unit is still 0.
            const int row = localY / std::max(u, 1);
            if (row == 0) {
                m_info.field = &network->GetLabel();
                m_info.index = 0;
                m_info.rect = {left, 0, left + 20 * u, u};
                return true;
            }
            // An empty comment has no text to hit, so row 1 stands in for it and a click there can
            // start one. The rectangle is at least one row high: 3 comment rows give u to 4u, none
            // gives u to 2u.
            if (row <= network->CommentRows() || (row == 1 && network->GetComment().IsEmpty())) {
                m_info.field = &network->GetComment();
                m_info.index = 1;
                m_info.styleBits = 1;
                m_info.rect = {left, u, left + 40 * u, (1 + std::max(1, network->CommentRows())) * u};
                return true;
            }
            // Elements are tested with y relative to the network, while x stays a document
            // coordinate.
            return network->GetRoot() && network->GetRoot()->HitTest(x, localY, m_info, network->GetRootLink());
        }
        top += height;
    }
    return false;
}

// Takes a 1-based number, unlike the indices used elsewhere here; a number out of range is
// ignored. The selection is invalidated once before the change and once after it, so that both the
// old and the new place are repainted.
void NetworkListEditor::SelectNetwork(int number)
{
    if (number < 1 || number > m_list.GetCount())
        return;
    InvalidateSelection();
    const int before = m_scroller.GetPosition();
    m_list.ScrollIntoView(&m_scroller, nullptr, number - 1);
    m_network = number - 1;
    m_anchor = m_end = m_network;
    // A selection without a field moves to the new network's connection point.
    if (!m_info.field && m_info.network != m_list.GetNetwork(m_network))
        m_info = EditInfo{};
    InvalidateSelection();
    // Scrolling moves the whole contents and brings other networks into view, so the monitored
    // range is renewed and the full window repainted, not just the selection.
    if (m_scroller.GetPosition() != before) {
        RequestVisibleValues();
        if (m_window)
            m_window->InvalidateAll();
    }
    if (onSelect)
        onSelect(m_network);
}

// The first call covers the old range and the second the new one, so networks that leave the
// selection are repainted too. An end out of range leaves the selection as it is.
void NetworkListEditor::ExtendSelection(int end)
{
    if (end < 0 || end >= m_list.GetCount())
        return;
    InvalidateSelection();
    m_end = end;
    InvalidateSelection();
}

void NetworkListEditor::SetWindow(LadderWindow *window)
{
    m_window = window;
    m_scroller.SetWindow(window);
}

LRect NetworkListEditor::ToWindow(const LRect &rect) const
{
    const int hpos = m_window ? m_window->HorizontalPosition() : 0;
    return rect.Moved(-hpos, m_info.editorWords[2] - m_scroller.GetPosition());
}

// Anchor and end keep the order in which they were chosen; first and last are the sorted pair, so
// anchor 5 and end 2 give 2 and 5. They are set before the window check and so hold without a
// window as well. Besides repainting, the method can change m_info: with neither field nor element
// current, it looks up an edit position in the first selected network.
void NetworkListEditor::InvalidateSelection()
{
    m_firstSelected = std::min(m_anchor, m_end);
    m_lastSelected = std::max(m_anchor, m_end);
    if (!m_window)
        return;
    const int scrollTop = m_scroller.GetPosition();
    m_list.InvalidateNetworks(*m_window, m_firstSelected, m_lastSelected, scrollTop);
    if (m_info.field)
        return;
    if (m_info.element) {
        m_window->InvalidateRect(ToWindow(m_info.rect), true);
        return;
    }
    EditInfo located;
    if (!m_list.LocateEditField(located, m_firstSelected, m_column))
        return;
    m_info = located;
    m_saved[0] = m_saved[1] = located;
    m_window->InvalidateRect(ToWindow(located.rect), true);
}

void NetworkListEditor::InvalidateNetwork(int index)
{
    int top = 0;
    int height = 0;
    if (!m_window || !m_list.GetNetworkTop(index, top, height))
        return;
    const LRect client = m_window->ClientRect();
    const int y = top - m_scroller.GetPosition();
    m_window->InvalidateRect({client.left, y, client.right, y + height}, true);
}

// Finds the first network that ends below the visible top and the last that starts above the
// visible bottom. With heights of 100 and a view from 150 to 350, these are indices 1 and 3, and
// the watch range runs from the first number of network 1 to the last of network 3.
void NetworkListEditor::RequestVisibleValues()
{
    if (!m_watchList || !m_window || !Host().IsDocumentOnline(m_list.GetProgram()) || m_list.GetCount() == 0)
        return;
    const int visibleTop = m_scroller.GetPosition();
    const int visibleBottom = visibleTop + m_window->ClientRect().Height();
    int topIndex = -1;
    int bottomIndex = -1;
    int top = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const int height = m_list.GetNetwork(i)->GetHeight();
        if (topIndex < 0 && top + height > visibleTop)
            topIndex = i;
        if (top < visibleBottom)
            bottomIndex = i;
        top += height;
    }
    // The view lies entirely below the last network, so that one is used.
    if (topIndex < 0)
        topIndex = m_list.GetCount() - 1;
    // A window without height can leave the bottom before the top: heights of 100 and a view from
    // 100 to 100 give top 1 but bottom 0.
    if (bottomIndex < topIndex)
        bottomIndex = topIndex;
    int first = 0;
    int last = 0;
    int unused1 = 0;
    int unused2 = 0;
    m_list.GetNetwork(topIndex)->GetRanges(first, unused1, unused2, unused2);
    m_list.GetNetwork(bottomIndex)->GetRanges(unused1, last, unused2, unused2);
    m_watchList->SetFirst(first);
    m_watchList->SetLast(last + 1);
    m_watchList->ClampRange();
}

bool NetworkListEditor::PrepareEdit(LRect &windowRect)
{
    if (!CanEdit() || Host().IsDocumentOnline(m_list.GetProgram()))
        return false;
    // No element and index 1 is how HitTest marks a network's comment.
    const bool commentEdit = !m_info.element && m_info.field && m_info.index == 1;
    m_anchor = m_end = m_network;
    m_saved[0] = m_saved[1] = m_info;
    LRect rect = m_info.rect;
    // A comment field can be wider than the window, so the control is limited to the visible
    // columns. With a horizontal position of 100 and a client width of 300, a rectangle from 41 to
    // 841 becomes 100 to 400, still in document coordinates.
    if (commentEdit && m_window) {
        const LRect client = m_window->ClientRect();
        const int hpos = m_window->HorizontalPosition();
        rect.left = std::max(rect.left, hpos);
        rect.right = std::min(rect.right, hpos + client.Width());
    }
    // A field without a rectangle is edited over the number column, in the network's second grid
    // row.
    if (rect.IsEmpty()) {
        const int u = GridUnit();
        rect = {0, u, Paint().numberColumnWidth, 2 * u};
    }
    // Must come before ToWindow, which reads the scroll position that this call may change.
    m_scroller.EnsureVisible(m_info.editorWords[2], rect);
    windowRect = ToWindow(rect);
    return true;
}

bool NetworkListEditor::LocateEditTarget()
{
    // The target is used up by the first call, whatever the outcome, so a later call cannot act on
    // an old pointer.
    ExprTree *target = m_target;
    const int fieldNumber = m_targetField;
    m_target = nullptr;
    Network *network = m_list.GetNetwork(m_network);
    // Commands normalize the tree after naming their target, so the pointer is asked for its
    // rectangle only once the tree is known to hold it.
    if (!target || !network || !network->GetRoot()
        || (target != network->GetRoot() && !network->GetRoot()->Contains(target)))
        return false;
    LRect rect;
    target->GetFieldRect(fieldNumber, rect);
    if (rect.IsEmpty())
        return false;
    int top = 0;
    int height = 0;
    m_list.GetNetworkTop(m_network, top, height);
    // The field is found as a click on its middle finds it: with the element, its slot and text.
    EditInfo info;
    info.network = network;
    info.editorWords[0] = m_network;
    info.editorWords[2] = top;
    const int x = (rect.left + rect.right) / 2;
    const int y = (rect.top + rect.bottom) / 2;
    // Another element may answer at that point, or the target without a text field; m_info is
    // replaced only when both agree.
    if (!network->GetRoot()->HitTest(x, y, info, network->GetRootLink()) || info.element != target || !info.field)
        return false;
    m_info = info;
    return true;
}

bool NetworkListEditor::CanEdit() const
{
    if (IsReadOnly() || !m_info.field)
        return false;
    if (m_info.element && m_info.index == 0 && m_info.element->GetTypeCode() == TypeModuleBox)
        return false;
    return true;
}

std::string NetworkListEditor::FieldText() const
{
    return m_info.field ? m_info.field->str() : std::string();
}

int NetworkListEditor::FieldLimit() const
{
    if (!m_info.element && m_info.index == 0)
        return 9;
    // Coil slots are counted from 1, index 0 being the rung end itself, hence GetAt(index - 1).
    if (m_info.element && m_info.element->GetTypeCode() == TypeCoilEnd && m_info.index > 0) {
        auto *rung = static_cast<LDAssign *>(m_info.element);
        const OutputItem *coil = rung->GetCoils().GetAt(m_info.index - 1);
        if (coil && coil->TestFlags(OutputItem::Jump))
            return 9;
    }
    return 0;
}

// Classifies the text by its first token. With that token an integer, "5" becomes the constant
// mnemonic followed by 5 and "5s" stays "5s"; a real such as 1.5 becomes "1.50s" with or without
// the "s". The result is built from the token's value, so whatever follows the number is not kept.
std::string NetworkListEditor::FormatTypedNumber(const std::string &text, bool jumpLabel)
{
    if (text.empty())
        return text;
    Scanner scanner(text.c_str());
    const int cls = scanner.NextToken();
    const bool seconds = text.find_first_of("sS") != std::string::npos;
    if (cls == Scanner::Integer || cls == Scanner::Real) {
        // A jump label may consist of digits and must keep them as typed to match its network's
        // label.
        if (jumpLabel)
            return text;
        if (seconds || cls == Scanner::Real) {
            if (cls == Scanner::Integer)
                return plat::format("%ds", static_cast<int>(scanner.GetInteger()));
            return plat::format("%.2lfs", scanner.GetReal());
        }
        return Host().ConstantMnemonic() + std::to_string(scanner.GetInteger());
    }
    if (text.front() == '$')
        return Host().ConstantMnemonic() + text;
    return text;
}

// Unchanged text counts as success and leaves no undo record. Otherwise the order matters: cut to
// the limit, record the network, let the element accept the text, store it, and only then reformat
// it or hand it to the host.
bool NetworkListEditor::CommitEdit(const std::string &typed, bool textOnly, bool keepOpen)
{
    if (!m_info.field || IsReadOnly())
        return false;
    if (m_info.field->str() == typed)
        return true;
    std::string text = typed;
    if (const int limit = FieldLimit(); limit > 0 && static_cast<int>(text.size()) > limit)
        text.resize(static_cast<size_t>(limit));
    // With an element current, only a jump coil has a limit, so a limit above 0 identifies a jump
    // label.
    const bool jumpLabel = m_info.element && FieldLimit() > 0;
    BeginChange(m_network);
    // The change record cloned the network; the edit information still names the live one.
    if (m_info.element && !textOnly) {
        // The element may rewrite the text while accepting it, so the version in edit is what gets
        // stored.
        String edit(text);
        if (m_info.element->ApplyFieldText(text, &m_info, &edit) == 0)
            return false;
        text = edit.str();
    }
    m_info.field->Assign(text);
    m_modified = true;
    // After the element took the text: numbers are reformatted and typed names inserted into the
    // allocation list.
    if (m_info.element && !textOnly && !keepOpen && (Host().GetDisplayOptions() & LadderHost::SymbolInsertion)) {
        Scanner scanner(text.c_str());
        scanner.SetSuppressMessages(true);
        const int cls = scanner.NextToken();
        if (cls == Scanner::Name) {
            if (insertsSymbol()) {
                SymbolRequest request;
                // The symbol is the part before any index or member: "Motor[3].On" and
                // "Motor.Pos[2]" both give "Motor". The operand keeps the full text.
                std::string name = text;
                name = name.substr(0, name.find('['));
                name = name.substr(0, name.find('.'));
                request.name = name;
                request.operand = text;
                request.fieldFlags = static_cast<int32_t>(m_info.fieldFlags);
                request.networkIndex = m_network;
                if (m_info.element->GetTypeCode() == TypeModuleBox && m_info.index == -1) {
                    if (const String *boxName = m_info.element->GetName())
                        request.boxName = boxName->str();
                    Host().AllocateOperandInEditStr(request);
                } else {
                    Host().AllocateOperandInEdit(request);
                }
                // The host may hand back a different operand, which then replaces the stored text.
                if (request.operand != text)
                    m_info.field->Assign(request.operand);
            }
        } else {
            const std::string formatted = FormatTypedNumber(text, jumpLabel);
            if (formatted != text)
                m_info.field->Assign(formatted);
        }
    }
    // The new text may need another number of rows, so the network's row layout has to be worked
    // out again.
    if (Network *network = m_list.GetNetwork(m_network))
        network->InvalidateRows();
    return true;
}

// Needs a current element, which CommitEdit checks before calling. Whether a name is inserted
// depends on the element type and on the slot in m_info.index.
bool NetworkListEditor::insertsSymbol() const
{
    if (m_info.fieldFlags == 0)
        return false;
    const int type = m_info.element->GetTypeCode();
    switch (type) {
    case TypeOperand:
    case TypeAssign:
    case TypeOperatorBox:
    case TypeNamedBox:
        return true;
    case TypeModuleBox:
        return m_info.index != 0;
    case TypeContact:
        return m_info.index != 1;
    case TypeCoilEnd: {
        // Only an existing coil that is neither a jump nor a return.
        if (m_info.index <= 0)
            return false;
        const OutputItem *coil = static_cast<LDAssign *>(m_info.element)->GetCoils().GetAt(m_info.index - 1);
        return coil && !coil->TestFlags(OutputItem::Jump | OutputItem::Return);
    }
    default:
        return false;
    }
}

// The transaction is pushed first because GetNetworkForModify records the network's state into the
// current one. Call this before changing anything in the network.
void NetworkListEditor::BeginChange(int networkIndex)
{
    m_undo.Push(new NWLWindowUndoTransAction(0, "\xC4ndern", this));
    m_list.GetNetworkForModify(networkIndex);
}

int NetworkListEditor::IsCommandEnabled(int commandId)
{
    if (IsReadOnly() || !m_info.element)
        return 0;
    return m_info.element->IsCommandEnabled(commandId, m_info);
}

// Runs in a fixed order: record the network, run the command, keep its edit target, normalize the
// tree, drop m_info. The target is only stored here; LocateEditTarget turns it into a field once
// the network has been laid out again.
int NetworkListEditor::ExecuteCommand(int commandId)
{
    if (!IsCommandEnabled(commandId))
        return 0;
    BeginChange(m_network);
    // Cleared first, so that a target found afterwards was set by this command and not by an
    // earlier one.
    Marks().editTarget = nullptr;
    const int result = m_info.element->ExecuteCommand(commandId, m_info);
    m_target = result ? Marks().editTarget : nullptr;
    m_targetField = Marks().editTargetField;
    Marks().editTarget = nullptr;
    Network *network = m_list.GetNetwork(m_network);
    if (network) {
        if (ExprTree *root = network->GetRoot())
            root->Normalize();
        network->InvalidateRows();
    }
    // The element may have gone; nothing of the old edit information is used again.
    m_info = EditInfo{};
    m_modified = m_modified || result != 0;
    return result;
}

bool NetworkListEditor::Undo()
{
    // Both may point into networks that the undo replaces.
    m_info = EditInfo{};
    m_target = nullptr;
    const bool done = m_undo.Undo();
    m_modified = m_modified || done;
    return done;
}

bool NetworkListEditor::Redo()
{
    m_info = EditInfo{};
    m_target = nullptr;
    return m_undo.Redo();
}

// There is no earlier state of a network to record, so a transaction is pushed directly and
// BeginChange is not used.
void NetworkListEditor::AppendNetwork()
{
    m_undo.Push(new NWLWindowUndoTransAction(0, "Einf\xFCgen", this));
    // The count after appending is also the 1-based number of the new network.
    if (m_list.AppendNetwork(new Network(new LDAssign("???", nullptr))))
        SelectNetwork(m_list.GetCount());
    m_modified = true;
}

// Edits a copy of the field's text; the field itself changes only on commit. The whole text starts
// out selected. A second call while the edit is open succeeds without touching text or selection.
bool NetworkListEditor::BeginEdit()
{
    if (m_editOpen)
        return true;
    if (!CanEdit())
        return false;
    m_editOpen = true;
    m_editModified = false;
    m_editText = FieldText();
    m_selStart = 0;
    m_selEnd = static_cast<int>(m_editText.size());
    return true;
}

// The end is held between the new start and the text's length, so the range is never reversed.
// With 5 characters, (-3, 99) gives 0 to 5 and (4, 2) gives 4 to 4.
void NetworkListEditor::SetEditSelection(int start, int end)
{
    const int size = static_cast<int>(m_editText.size());
    m_selStart = std::clamp(start, 0, size);
    m_selEnd = std::clamp(end, m_selStart, size);
}

// The inserted text becomes the selection: replacing 4 to 7 in "abc def" by "xy" gives "abc xy"
// with 4 to 6 selected. IsReplacing is true only while the text is being exchanged.
void NetworkListEditor::ReplaceEditSelection(const std::string &text)
{
    if (!m_editOpen)
        return;
    m_replacing = true;
    m_editText.replace(static_cast<size_t>(m_selStart), static_cast<size_t>(m_selEnd - m_selStart), text);
    m_selEnd = m_selStart + static_cast<int>(text.size());
    m_editModified = true;
    m_replacing = false;
}

// Unmodified text is not committed. A full close also clears field and element, so another edit
// needs a new hit or search; with keepOpen or textOnly they stay for the open edit.
void NetworkListEditor::EndEdit(bool keepOpen, bool textOnly)
{
    if (!m_editOpen)
        return;
    if (m_editModified)
        CommitEdit(m_editText, textOnly, keepOpen);
    m_editModified = false;
    if (keepOpen || textOnly)
        return;
    m_editOpen = false;
    m_editText.clear();
    m_info.field = nullptr;
    m_info.element = nullptr;
}

// m_info is left alone, so the new owner of the text can still pass it to CommitEdit for the same
// field.
void NetworkListEditor::TakeOverEdit(std::string &text, int &selStart, int &selEnd, bool &modified)
{
    text = m_editText;
    selStart = m_selStart;
    selEnd = m_selEnd;
    modified = m_editModified;
    m_editOpen = false;
    m_editModified = false;
    m_editText.clear();
}

// Searches from the current network to the end, or to the beginning when going backward, without
// wrapping round. m_network moves along, so a search that finds nothing leaves it on the last
// network visited.
bool NetworkListEditor::FindNext(FindRequest &request, FindState &state)
{
    const int count = m_list.GetCount();
    if (count == 0 || request.findText.empty())
        return false;
    const bool forward = SearchesForward(request);
    // The current index may lie beyond the list if networks have gone since it was set.
    const int start = std::clamp(m_network, 0, count - 1);
    for (int i = start; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
        m_network = i;
        Network *network = m_list.GetNetwork(i);
        m_info.network = network;
        int top = 0;
        int height = 0;
        m_list.GetNetworkTop(i, top, height);
        m_info.editorWords[2] = top;
        // Searches the label (0) or the comment (1), the same indices HitTest gives them.
        auto own = [&](int index) {
            String *field = index == 0 ? &network->GetLabel() : &network->GetComment();
            return FindInField(request, *this, state, nullptr, index, field, nullptr);
        };
        auto root = [&] {
            ExprTree *element = network->GetRoot();
            return element && element->FindNext(request, *this, state, network->GetRootLink());
        };
        // Stops at the first part that reports a hit. Backward the parts are taken in reverse, so
        // occurrences come in the opposite order of a forward search.
        const bool stop = forward ? (own(0) || own(1) || root()) : (root() || own(1) || own(0));
        if (stop)
            return true;
        // A current field that lies in no later network is not searched for further.
        if (m_editOpen)
            EndEdit();
        m_info.field = nullptr;
        m_info.element = nullptr;
    }
    // Replacing all can run through to the end without stopping, so success is judged by the
    // count.
    return (request.options & FindRequest::ReplaceAll) && state.count > 0;
}

} // namespace ladder

namespace ladder {

// Fills the shared drag record from m_info after clearing what an earlier drag left. The range
// tells which part of the element travels: 0 for a contact or box, the hit index for a connection
// or coil.
bool NetworkListEditor::BeginDrag(bool copy)
{
    CancelDrag();
    ExprTree *element = m_info.element;
    if (IsReadOnly() || Host().IsDocumentOnline(m_list.GetProgram()) || !element || m_info.field)
        return false;
    DragInfo &drag = Drag();
    switch (element->GetTypeCode()) {
    case TypeContact:
        drag.range = 0;
        break;
    case TypeSeries:
    case TypeParallel:
        drag.range = m_info.index;
        break;
    case TypeCoilEnd:
        // Coil n travels as the rung end and n (its number + 1).
        if (m_info.index < 1)
            return false;
        drag.range = m_info.index;
        break;
    default:
        if (!element->IsBox())
            return false;
        drag.range = 0;
        break;
    }
    drag.element = element;
    drag.state = DragInfo::Dragging;
    drag.copy = copy;
    drag.network = nullptr;
    // The source slot is kept separately because EndDrag needs it to delete the original after the
    // drop.
    m_dragSource = m_info;
    m_dragFrom = m_network;
    return true;
}

bool NetworkListEditor::IsDragging() const
{
    return Drag().state == DragInfo::Dragging && Drag().element;
}

// The target is cleared on each move, so releasing outside the networks finds none and drops
// nothing. The point is stored relative to the network's top: y = 130 in a network starting at 100
// gives 30.
void NetworkListEditor::DragTo(int x, int y, bool copy)
{
    DragInfo &drag = Drag();
    drag.copy = copy;
    drag.network = nullptr;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        int top = 0;
        int height = 0;
        if (m_list.GetNetworkTop(i, top, height) && y >= top && y < top + height) {
            drag.network = m_list.GetNetwork(i);
            drag.point = {x, y - top};
            break;
        }
    }
}

void NetworkListEditor::CancelDrag()
{
    Drag() = DragInfo{};
    m_dragSource = EditInfo{};
    m_dragFrom = -1;
}

bool NetworkListEditor::EndDrag()
{
    // A copy is used throughout, as CancelDrag resets the shared record.
    DragInfo drag = Drag();
    int target = -1;
    // The record names the target by pointer, while BeginChange needs its index; a network no
    // longer in the list leaves -1 and ends the drag.
    for (int i = 0; i < m_list.GetCount() && target < 0; ++i)
        if (drag.network && m_list.GetNetwork(i) == drag.network)
            target = i;
    ExprTree *root = target >= 0 ? drag.network->GetRoot() : nullptr;
    if (!IsDragging() || !root || !root->CanAcceptDrop(drag)) {
        CancelDrag();
        return false;
    }
    BeginChange(target);
    root->Drop(drag);
    // Contacts and ranges of a connection move: their old slot is still where it was, since a
    // drop only wraps the target or adds behind it.
    const int type = drag.element->GetTypeCode();
    // Coils and boxes are not deleted here; the delete command runs only for contacts and ranges
    // that are moved, not copied.
    if (!drag.copy && (type == TypeContact || type == TypeSeries || type == TypeParallel)) {
        // Within one network the state was already recorded before the drop; another source
        // network needs its own record before the delete.
        if (m_dragFrom != target)
            BeginChange(m_dragFrom);
        EditInfo source = m_dragSource;
        source.element->ExecuteCommand(CmdDelete, source);
        if (Network *from = m_list.GetNetwork(m_dragFrom)) {
            if (ExprTree *fromRoot = from->GetRoot())
                fromRoot->Normalize();
            from->InvalidateRows();
        }
    }
    // Normalizing waits until the old slot is deleted, since it may restructure the tree that the
    // saved slot refers to.
    root->Normalize();
    drag.network->InvalidateRows();
    CancelDrag();
    m_info = EditInfo{};
    m_modified = true;
    return true;
}

} // namespace ladder
