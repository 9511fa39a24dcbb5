#include "ladder/editor/networklisteditor.h"

#include "ladder/ladderhost.h"
#include "ladder/ldassign.h"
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
    m_list.GetList().SetUndo(&m_undo);
}

NetworkListEditor::~NetworkListEditor()
{
    m_list.GetList().SetUndo(nullptr);
}

bool NetworkListEditor::HitTest(int x, int y)
{
    const int u = GridUnit();
    int top = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        Network *network = m_list.GetNetwork(i);
        const int height = network->GetHeight();
        if (y >= top && y < top + height) {
            m_network = i;
            m_info = EditInfo{};
            m_info.network = network;
            m_info.editorWords[0] = i;
            m_info.editorWords[2] = top;
            const int row = (y - top) / std::max(u, 1);
            if (row == 0) {
                m_info.field = &network->GetLabel();
                m_info.index = 0;
                m_info.rect = {41, top, 41 + 20 * u, top + u};
                return true;
            }
            if (row <= network->CommentRows() || (row == 1 && network->GetComment().IsEmpty())) {
                m_info.field = &network->GetComment();
                m_info.index = 1;
                m_info.styleBits = 1;
                m_info.rect = {41, top + u, 41 + 40 * u, top + (1 + std::max(1, network->CommentRows())) * u};
                return true;
            }
            return network->GetRoot() && network->GetRoot()->HitTest(x, y, m_info, network->GetRootLink());
        }
        top += height;
    }
    return false;
}

void NetworkListEditor::SelectNetwork(int number)
{
    if (number < 1 || number > m_list.GetCount())
        return;
    m_network = number - 1;
    if (onSelect)
        onSelect(m_network);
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
    if (m_info.element && m_info.element->GetTypeCode() == TypeCoilEnd && m_info.index > 0) {
        auto *rung = static_cast<LDAssign *>(m_info.element);
        const OutputItem *coil = rung->GetCoils().GetAt(m_info.index - 1);
        if (coil && coil->TestFlags(OutputItem::Jump))
            return 9;
    }
    return 0;
}

std::string NetworkListEditor::FormatTypedNumber(const std::string &text, bool jumpLabel)
{
    if (text.empty())
        return text;
    Scanner scanner(text.c_str());
    const int cls = scanner.NextToken();
    const bool seconds = text.find_first_of("sS") != std::string::npos;
    if (!jumpLabel && (cls == Scanner::Integer || cls == Scanner::Real)) {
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

bool NetworkListEditor::CommitEdit(const std::string &typed)
{
    if (!m_info.field || IsReadOnly())
        return false;
    if (m_info.field->str() == typed)
        return true;
    std::string text = typed;
    if (const int limit = FieldLimit(); limit > 0 && static_cast<int>(text.size()) > limit)
        text.resize(static_cast<size_t>(limit));
    BeginChange(m_network);
    // The change record cloned the network; the edit information still names the live one.
    if (m_info.element) {
        const bool jumpLabel = FieldLimit() > 0;
        text = FormatTypedNumber(text, jumpLabel);
        String edit(text);
        const int accepted = m_info.element->ApplyFieldText(text, &m_info, &edit);
        if (accepted == 0)
            return false;
        text = edit.str();
    }
    m_info.field->Assign(text);
    if (Network *network = m_list.GetNetwork(m_network))
        network->InvalidateRows();
    m_modified = true;
    return true;
}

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

int NetworkListEditor::ExecuteCommand(int commandId)
{
    if (!IsCommandEnabled(commandId))
        return 0;
    BeginChange(m_network);
    Marks().editTarget = nullptr;
    const int result = m_info.element->ExecuteCommand(commandId, m_info);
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
    m_info = EditInfo{};
    const bool done = m_undo.Undo();
    m_modified = m_modified || done;
    return done;
}

bool NetworkListEditor::Redo()
{
    m_info = EditInfo{};
    return m_undo.Redo();
}

void NetworkListEditor::AppendNetwork()
{
    m_undo.Push(new NWLWindowUndoTransAction(0, "Einf\xFCgen", this));
    if (m_list.AppendNetwork(new Network(new LDAssign("???", nullptr))))
        SelectNetwork(m_list.GetCount());
    m_modified = true;
}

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

void NetworkListEditor::SetEditSelection(int start, int end)
{
    const int size = static_cast<int>(m_editText.size());
    m_selStart = std::clamp(start, 0, size);
    m_selEnd = std::clamp(end, m_selStart, size);
}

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

void NetworkListEditor::EndEdit()
{
    if (!m_editOpen)
        return;
    m_editOpen = false;
    if (m_editModified)
        CommitEdit(m_editText);
    m_editModified = false;
    m_editText.clear();
    m_info.field = nullptr;
    m_info.element = nullptr;
}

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

bool NetworkListEditor::FindNext(FindRequest &request, FindState &state)
{
    const int count = m_list.GetCount();
    if (count == 0 || request.findText.empty())
        return false;
    const bool forward = SearchesForward(request);
    const int start = std::clamp(m_network, 0, count - 1);
    for (int i = start; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
        m_network = i;
        Network *network = m_list.GetNetwork(i);
        m_info.network = network;
        auto own = [&](int index) {
            String *field = index == 0 ? &network->GetLabel() : &network->GetComment();
            return FindInField(request, *this, state, nullptr, index, field, nullptr);
        };
        auto root = [&] {
            ExprTree *element = network->GetRoot();
            return element && element->FindNext(request, *this, state, network->GetRootLink());
        };
        const bool stop = forward ? (own(0) || own(1) || root()) : (root() || own(1) || own(0));
        if (stop)
            return true;
        // A current field that lies in no later network is not searched for further.
        if (m_editOpen)
            EndEdit();
        m_info.field = nullptr;
        m_info.element = nullptr;
    }
    return (request.options & FindRequest::ReplaceAll) && state.count > 0;
}

} // namespace ladder
