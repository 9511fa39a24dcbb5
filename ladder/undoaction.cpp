/*
 * Undo and redo are the same operation run between two stacks: the newest transaction is popped,
 * executed and deleted, and the reverse it returns is put on the other stack. List actions keep a
 * borrowed list pointer and a position, and elements move between list and action instead of being
 * copied, so each has one owner at a time. Replay changes the list through Items(), which records
 * nothing, so running a transaction does not add to the stacks.
 */
#include "ladder/undoaction.h"

#include "ladder/ladderhost.h"

namespace ladder {

UndoTransAction::UndoTransAction(int textId, const char *text)
{
    // Id 0 means there is no user text to load, and the given text then becomes the name.
    const std::string resource = textId ? Host().LoadTempString(textId) : std::string();
    if (!resource.empty() && text) {
        // The user texts carry one "%s" for the argument (wsprintf rules).
        std::string name;
        // Only the first "%s" is replaced: "Insert %s" with "contact" gives "Insert contact". A
        // text without the mark is used as it is.
        const size_t at = resource.find("%s");
        if (at == std::string::npos)
            name = resource;
        else
            name = resource.substr(0, at) + text + resource.substr(at + 2);
        m_name.Assign(name);
    } else if (!resource.empty()) {
        m_name.Assign(resource);
    } else if (text) {
        m_name.Assign(text);
    }
}

UndoTransAction::~UndoTransAction()
{
    m_actions.RemoveAll(true);
}

UndoTransAction *UndoTransAction::NewEmpty() const
{
    auto *t = new UndoTransAction();
    t->m_name = m_name;
    return t;
}

UndoTransAction *UndoTransAction::Execute()
{
    UndoTransAction *reverse = NewEmpty();
    // Each position was valid only in the state its action was recorded in, so the latest change
    // must be reversed first. Appends at 1, 2 and 3 are removed as 3, 2, 1; the reverse holds the
    // inserts in that order and, run backwards itself, inserts at 1, 2, 3. An action that returned
    // null adds nothing to the reverse.
    for (int i = m_actions.GetCount() - 1; i >= 0; --i)
        if (UndoAction *undo = m_actions.GetAt(i)->Execute())
            reverse->AddAction(undo);
    return reverse;
}

NWLWindowUndoTransAction::NWLWindowUndoTransAction(int textId, const char *text, UndoSelectionTarget *editor)
    : UndoTransAction(textId, text)
    , m_editor(editor)
    , m_networkIndex(editor ? editor->CurrentNetworkIndex() : 0)
{
}

UndoTransAction *NWLWindowUndoTransAction::NewEmpty() const
{
    // Built without an editor so that the constructor does not ask for the current network. The
    // original index is copied instead, and redo selects the same network as undo.
    auto *t = new NWLWindowUndoTransAction(0, nullptr, nullptr);
    t->m_name = m_name;
    t->m_editor = m_editor;
    t->m_networkIndex = m_networkIndex;
    return t;
}

UndoTransAction *NWLWindowUndoTransAction::Execute()
{
    UndoTransAction *reverse = UndoTransAction::Execute();
    if (m_editor)
        m_editor->SelectNetwork(m_networkIndex + 1);
    return reverse;
}

UndoStack::~UndoStack()
{
    m_done.RemoveAll(true);
    m_undone.RemoveAll(true);
}

void UndoStack::Push(UndoTransAction *transaction)
{
    // Undone transactions hold positions for a list state that the new command is about to leave.
    m_undone.RemoveAll(true);
    m_done.Append(transaction);
    // -1 means no limit. The new transaction is already counted here, so with a depth of 0 it is
    // itself deleted.
    while (m_maxDepth != -1 && m_done.GetCount() > m_maxDepth)
        m_done.RemoveAndDelete(0);
}

void UndoStack::AddAction(UndoAction *action)
{
    if (UndoTransAction *newest = GetNewest())
        newest->AddAction(action);
    else
        delete action;
}

bool UndoStack::Undo()
{
    // On an empty stack the index is -1, and the null that comes back is the sign that there is
    // nothing to undo.
    UndoTransAction *t = m_done.Remove(m_done.GetCount() - 1);
    if (!t)
        return false;
    m_undone.Append(t->Execute());
    delete t;
    return true;
}

bool UndoStack::Redo()
{
    UndoTransAction *t = m_undone.Remove(m_undone.GetCount() - 1);
    if (!t)
        return false;
    m_done.Append(t->Execute());
    delete t;
    return true;
}

void UndoableList::AppendRecorded(UndoListElement *element)
{
    // Recorded before the append, while the count is still the index the new element will get.
    if (IsRecording())
        m_undo->AddAction(new ListUndoActionRemove(this, m_items.GetCount()));
    m_items.Append(element);
}

UndoListElement *UndoableList::GetForModify(int index)
{
    UndoListElement *element = m_items.GetAt(index);
    // The clone has to be taken before the caller receives the element, because it preserves the
    // old state. An index without an element records nothing.
    if (element && IsRecording())
        m_undo->AddAction(new ListUndoActionModify(this, element->Clone(), index));
    return element;
}

UndoAction *ListUndoActionInsert::Execute()
{
    if (!m_element)
        return nullptr;
    m_list->Items().InsertAt(m_index, m_element);
    // The list owns the element now. Clearing the pointer keeps the destructor from deleting it
    // and makes a second Execute do nothing.
    m_element = nullptr;
    return new ListUndoActionRemove(m_list, m_index);
}

UndoAction *ListUndoActionRemove::Execute()
{
    UndoListElement *element = m_list->Items().Remove(m_index);
    if (!element)
        return nullptr;
    // The removed element itself passes to the insert action, which owns it until it is put back.
    return new ListUndoActionInsert(m_list, element, m_index);
}

UndoAction *ListUndoActionModify::Execute()
{
    if (!m_element)
        return nullptr;
    // The current element comes out first so that the saved one can take its exact position. It
    // then travels in the reverse action, so undo and redo swap the same two objects back and
    // forth without further cloning.
    UndoListElement *current = m_list->Items().Remove(m_index);
    if (!current)
        return nullptr;
    m_list->Items().InsertAt(m_index, m_element);
    m_element = nullptr;
    return new ListUndoActionModify(m_list, current, m_index);
}

} // namespace ladder
