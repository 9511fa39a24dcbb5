#pragma once
// Undo and redo of ladder edits. An action performs its change and returns the action that
// reverses it; a transaction (one user command) runs its actions backwards and returns the
// reverse transaction; lists record insert, remove and modify actions while a transaction is open.

#include "ladder/ladderstring.h"
#include "ladder/listelement.h"
#include "ladder/ptrlist.h"

namespace ladder {

class UndoAction : public ListElement
{
public:
    // Performs the change; the caller owns the returned reverse action.
    virtual UndoAction *Execute() = 0;
};

// An element of an undoable list: it can copy itself, to remember its state before a change.
class UndoListElement : public ListElement
{
public:
    virtual UndoListElement *Clone() const = 0;
};

class UndoTransAction : public ListElement
{
public:
    // The name is the user text with that id formatted with the text, or the text alone.
    UndoTransAction(int textId, const char *text);
    ~UndoTransAction() override;

    // Runs the actions from the last to the first and returns the transaction that reverses them.
    virtual UndoTransAction *Execute();

    void AddAction(UndoAction *action) { m_actions.Append(action); }
    int GetActionCount() const { return m_actions.GetCount(); }
    const String &GetName() const { return m_name; }

protected:
    UndoTransAction() = default;
    // A new, empty transaction of the same class and name.
    virtual UndoTransAction *NewEmpty() const;

    PtrList<UndoAction> m_actions;
    String m_name;
};

// What a window transaction brings into view after it ran: the network list editor.
class UndoSelectionTarget
{
public:
    virtual ~UndoSelectionTarget() = default;
    // Selects the network with that number (index + 1) and scrolls it into view.
    virtual void SelectNetwork(int number) = 0;
    // The index of the network being edited.
    virtual int CurrentNetworkIndex() const = 0;
};

class NWLWindowUndoTransAction : public UndoTransAction
{
public:
    NWLWindowUndoTransAction(int textId, const char *text, UndoSelectionTarget *editor);
    UndoTransAction *Execute() override;

    int GetNetworkIndex() const { return m_networkIndex; }

protected:
    UndoTransAction *NewEmpty() const override;

private:
    UndoSelectionTarget *m_editor = nullptr;
    int m_networkIndex = 0;
};

class UndoStack
{
public:
    explicit UndoStack(int maxDepth = -1) : m_maxDepth(maxDepth) {}
    ~UndoStack();
    UndoStack(const UndoStack &) = delete;
    UndoStack &operator=(const UndoStack &) = delete;

    // Drops the redo list, appends the transaction and trims the oldest beyond the depth.
    void Push(UndoTransAction *transaction);
    // Appends the action to the newest done transaction (destroys it when none is open).
    void AddAction(UndoAction *action);
    bool IsRecording() const { return !m_done.IsEmpty(); }
    bool CanUndo() const { return !m_done.IsEmpty(); }
    bool CanRedo() const { return !m_undone.IsEmpty(); }
    // Executes the newest done transaction; its reverse goes to the redo list.
    bool Undo();
    // Executes the newest undone transaction; its reverse goes back to the done list.
    bool Redo();
    int GetDoneCount() const { return m_done.GetCount(); }
    int GetUndoneCount() const { return m_undone.GetCount(); }
    UndoTransAction *GetNewest() const { return m_done.GetAt(m_done.GetCount() - 1); }

private:
    PtrList<UndoTransAction> m_done;
    PtrList<UndoTransAction> m_undone;
    int m_maxDepth = -1;
};

// A list whose changes are recorded while a transaction is open on its undo manager.
class UndoableList
{
public:
    explicit UndoableList(UndoStack *undo = nullptr) : m_undo(undo) {}
    ~UndoableList() { m_items.RemoveAll(true); }
    UndoableList(const UndoableList &) = delete;
    UndoableList &operator=(const UndoableList &) = delete;

    PtrList<UndoListElement> &Items() { return m_items; }
    const PtrList<UndoListElement> &Items() const { return m_items; }
    UndoStack *GetUndo() const { return m_undo; }
    void SetUndo(UndoStack *undo) { m_undo = undo; }
    bool IsRecording() const { return m_undo && m_undo->IsRecording(); }

    void AppendRecorded(UndoListElement *element);
    // Records the element's state before the caller changes it, and returns the element.
    UndoListElement *GetForModify(int index);

private:
    PtrList<UndoListElement> m_items;
    UndoStack *m_undo = nullptr;
};

class ListUndoActionInsert : public UndoAction
{
public:
    ListUndoActionInsert(UndoableList *list, UndoListElement *element, int index)
        : m_list(list), m_element(element), m_index(index) {}
    ~ListUndoActionInsert() override { delete m_element; }
    UndoAction *Execute() override;

private:
    UndoableList *m_list;
    UndoListElement *m_element;
    int m_index;
};

class ListUndoActionRemove : public UndoAction
{
public:
    ListUndoActionRemove(UndoableList *list, int index) : m_list(list), m_index(index) {}
    UndoAction *Execute() override;

private:
    UndoableList *m_list;
    int m_index;
};

class ListUndoActionModify : public UndoAction
{
public:
    ListUndoActionModify(UndoableList *list, UndoListElement *element, int index)
        : m_list(list), m_element(element), m_index(index) {}
    ~ListUndoActionModify() override { delete m_element; }
    UndoAction *Execute() override;

private:
    UndoableList *m_list;
    UndoListElement *m_element;
    int m_index;
};

} // namespace ladder
