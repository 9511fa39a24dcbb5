#pragma once
// The ladder editor widget: shows the networks of a ladder program, selects fields and elements
// with the mouse, edits texts in place and carries out the editing commands by key, with undo.

#include "ladder/editor/networklisteditor.h"
#include "ladder/scroller.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QScrollBar;

namespace ladder {

class NetworkListWindow;

class LadderEditorWidget : public QWidget, public LadderWindow
{
    Q_OBJECT

public:
    explicit LadderEditorWidget(NetworkListWindow &list, QWidget *parent = nullptr);
    ~LadderEditorWidget() override;

    NetworkListEditor &Editor() { return m_editor; }
    // Opens the in-place edit over the current field (scrolled into view first); false when there
    // is none or it is read-only.
    bool BeginEdit();
    // Commits (or with cancel drops) the open edit and closes it. keepOpen commits and leaves the
    // edit open and unmodified; textOnly stores the text without handing it to the element and
    // leaves the edit open.
    void EndEdit(bool cancel = false, bool keepOpen = false, bool textOnly = false);
    QWidget *OpenEdit() const;
    // Runs a command on the selection and repaints.
    int RunCommand(int commandId);
    QSize sizeHint() const override;
    // Searches from the current field on (see FindRequest); a found occurrence is selected in the
    // opened in-place edit. True when something was found (or, replacing all, replaced).
    bool Find(FindRequest &request, FindState *state = nullptr);
    // The command a key in the in-place edit maps to, 0 for none; swallow tells whether the edit
    // does not see the key.
    int EditKeyCommand(const QKeyEvent &key, bool &swallow) const;
    // The document position at the window's top, and the one at its left.
    int ScrollTop() const { return m_editor.GetScroller().GetPosition(); }
    QScrollBar *VerticalBar() const { return m_vbar; }
    QScrollBar *HorizontalBar() const { return m_hbar; }

    // The window as the editor model sees it.
    LRect ClientRect() const override;
    int HorizontalPosition() const override { return m_hpos; }
    void SetHorizontalPosition(int x) override;
    void SetVerticalScrollBar(int value) override;
    void ScrollContents(int dx, int dy) override;
    void InvalidateRect(const LRect &rect, bool erase) override;
    void InvalidateAll() override { update(); }

Q_SIGNALS:
    void modified();
    // A navigation key in the in-place edit (EditKeyUp .. EditKeyPoint).
    void editCommand(int commandId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // A press on a contact, a range, a coil or a box that moves further than the drag distance
    // drags it over the networks; the release drops it where a marker is lit (Control copies).
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateGridUnit();
    void relayout();
    // Sets the scroll ranges and shows the bars the contents need.
    void updateScrollBars();
    // Lays out (paints into a scratch image) one network, so that its elements know their places.
    void layoutNetwork(int index);
    QPoint toDocument(const QPoint &point) const;

    NetworkListWindow &m_list;
    NetworkListEditor m_editor;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QScrollBar *m_vbar = nullptr;
    QScrollBar *m_hbar = nullptr;
    int m_hpos = 0;
    int m_contentHeight = 0;
    int m_contentWidth = 0;
    bool m_settingBar = false;
    // Where the left button went down on an element, in window coordinates; the drag under way.
    QPoint m_pressPoint;
    bool m_pressedOnElement = false;
    bool m_dragging = false;
    // The rail settings the last layout was made for.
    bool m_laidOutWrapped = false;
    int m_laidOutRungWidth = 0;
};

} // namespace ladder
