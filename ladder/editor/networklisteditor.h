#pragma once
// The state of the window in which a ladder program is edited: the selected network, the field
// under edit (an element's text, or a network's label or comment), the undo manager and the
// commit of an edited text with its reformatting of numbers and durations. Widget-free; the
// editor widget shows it.

#include "ladder/exprtree.h"
#include "ladder/findreplace.h"
#include "ladder/scroller.h"
#include "ladder/undoaction.h"

#include <functional>
#include <string>

namespace ladder {

class Network;
class NetworkListWindow;
class WatchList;

// Commands of the in-place edit control's keys.
enum EditKeyCommand : int {
    EditKeyUp = 12010,
    EditKeyNext = 12011,
    EditKeyPrevious = 12012,
    EditKeyForward = 12013,
    EditKeyEscape = 12014,
    EditKeyPoint = 12015,
};

class NetworkListEditor : public UndoSelectionTarget, public FindEditor
{
public:
    explicit NetworkListEditor(NetworkListWindow &list);
    ~NetworkListEditor() override;

    NetworkListWindow &GetList() { return m_list; }
    UndoStack &GetUndo() { return m_undo; }
    virtual bool IsReadOnly() const { return false; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    // The current edit information; the network index it belongs to.
    EditInfo &GetEditInfo() override { return m_info; }
    int GetNetworkIndex() const { return m_network; }
    // Hit test at document coordinates: the network under the point, then its label row, its
    // comment rows or its elements. False when nothing was hit. The edit information's rectangle
    // is relative to the network's top (its third editor word).
    bool HitTest(int x, int y);
    // Selects network number (index + 1): the old selection is repainted, the network scrolled
    // into view and made anchor and end of the selection.
    void SelectNetwork(int number) override;
    int CurrentNetworkIndex() const override { return m_network; }
    int GetSelectedNetwork() const { return m_network; }
    // Extends the selection to network index `end` (the anchor stays).
    void ExtendSelection(int end);
    int GetFirstSelected() const { return m_firstSelected; }
    int GetLastSelected() const { return m_lastSelected; }
    std::function<void(int)> onSelect;

    // The window, its scroller, the program's watch list (none while not monitored).
    void SetWindow(LadderWindow *window);
    LadderWindow *GetWindow() const { return m_window; }
    Scroller &GetScroller() { return m_scroller; }
    const Scroller &GetScroller() const { return m_scroller; }
    void SetWatchList(WatchList *list) { m_watchList = list; }
    // Orders anchor and end, repaints their number boxes and the selection's edit position.
    void InvalidateSelection();
    // Repaints the band of one network across the window.
    void InvalidateNetwork(int index);
    // While the program is monitored: the watch list's range becomes the monitoring numbers of
    // the visible networks.
    void RequestVisibleValues();
    // Brings the current field into view and gives its rectangle in window coordinates (steps of
    // opening an edit before the control is made); false when no edit may be opened.
    bool PrepareEdit(LRect &windowRect);
    // The network-relative rectangle of the current edit, moved to window coordinates.
    LRect ToWindow(const LRect &rect) const;
    // Makes the field that the last command names (its edit target) the current edit
    // information; false when the command named none or it is not drawn. The network must have
    // been laid out (painted) since the command.
    bool LocateEditTarget();

    // The text of the field under edit, and whether one may be opened (not while read-only, and
    // not for the name of a module-call box).
    bool CanEdit() const;
    std::string FieldText() const;
    // At most 9 characters for a network label and a jump coil's label; 0 for no limit.
    int FieldLimit() const;
    // Commits an edited text: records the network's state for undo, lets the element accept the
    // text (unless textOnly: then the text is only stored), then reformats numbers and has the
    // project model insert typed names; false when the element refused it. keepOpen stops after
    // the text is stored: the edit stays open, so nothing is reformatted under the user's caret.
    bool CommitEdit(const std::string &text, bool textOnly = false, bool keepOpen = false);
    // Reformats a typed number: a plain integer becomes a constant operand, a number with "s" or a
    // real a duration in seconds; a text beginning with "$" gets the constant mnemonic in front.
    static std::string FormatTypedNumber(const std::string &text, bool jumpLabel);

    // Runs an editing command on the current edit information inside an undo transaction.
    int IsCommandEnabled(int commandId);
    int ExecuteCommand(int commandId);
    // Opens a transaction for changing the network (its state before the change is recorded).
    void BeginChange(int networkIndex);
    bool Undo();
    bool Redo();
    // Interactive search from the current field over the networks, in the request's direction;
    // true when an occurrence was found and is selected in the open edit (or, for replace all,
    // when anything was replaced). The open edit stays for the widget to show.
    bool FindNext(FindRequest &request, FindState &state);
    // The edit opened by a search: begin, text, selection, commit (FindEditor).
    bool BeginEdit() override;
    bool IsEditOpen() const override { return m_editOpen; }
    std::string EditText() const override { return m_editText; }
    bool IsEditModified() const override { return m_editModified; }
    void SetEditSelection(int start, int end) override;
    void ReplaceEditSelection(const std::string &text) override;
    void EndEdit() override { EndEdit(false, false); }
    // Commits the open edit; keepOpen leaves it open (unmodified), textOnly stores the text
    // without handing it to the element and leaves the edit open.
    void EndEdit(bool keepOpen, bool textOnly);
    // Hands the open edit over to a widget: closes it without committing, keeps the field.
    void TakeOverEdit(std::string &text, int &selStart, int &selEnd, bool &modified);
    bool IsReplacing() const { return m_replacing; }

    // Appends a new rung (an empty coil rung end) and selects it.
    void AppendNetwork();

    // Drag and drop. Starts dragging what the current edit information names: a contact, members
    // of a series or parallel connection, a coil or a box; false for anything else, a text
    // field, and while read-only or monitored. copy keeps the original (Control held).
    bool BeginDrag(bool copy);
    // The mouse at document position (x, y): the network under it and the point in its
    // coordinates, which the next painting lights the drop markers from.
    void DragTo(int x, int y, bool copy);
    // Drops on the marker lit in the last painting when the network there accepts it, as one
    // change; a moved contact or range leaves its old place. True when something was dropped.
    bool EndDrag();
    void CancelDrag();
    bool IsDragging() const;

private:
    // Whether a name typed into the current field goes to the allocation list.
    bool insertsSymbol() const;

    NetworkListWindow &m_list;
    UndoStack m_undo{100};
    EditInfo m_info;
    int m_network = 0;
    bool m_modified = false;
    bool m_editOpen = false;
    bool m_editModified = false;
    bool m_replacing = false;
    std::string m_editText;
    int m_selStart = 0;
    int m_selEnd = 0;
    LadderWindow *m_window = nullptr;
    Scroller m_scroller;
    WatchList *m_watchList = nullptr;
    int m_anchor = 0;
    int m_end = 0;
    int m_firstSelected = 0;
    int m_lastSelected = 0;
    int m_column = 0;
    // The edit information saved when an edit opens.
    EditInfo m_saved[2];
    // Where the dragged element came from.
    EditInfo m_dragSource;
    int m_dragFrom = -1;
    // The edit target of the last command.
    ExprTree *m_target = nullptr;
    int m_targetField = 0;
};

} // namespace ladder
