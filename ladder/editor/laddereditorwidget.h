#pragma once
// The ladder editor widget: shows the networks of a ladder program, selects fields and elements
// with the mouse, edits texts in place and carries out the editing commands by key, with undo.

#include "ladder/editor/networklisteditor.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace ladder {

class NetworkListWindow;

class LadderEditorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LadderEditorWidget(NetworkListWindow &list, QWidget *parent = nullptr);
    ~LadderEditorWidget() override;

    NetworkListEditor &Editor() { return m_editor; }
    // Opens the in-place edit over the current field; false when there is none or it is read-only.
    bool BeginEdit();
    // Commits (or with cancel drops) the open edit and closes it.
    void EndEdit(bool cancel = false);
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

Q_SIGNALS:
    void modified();
    // A navigation key in the in-place edit (EditKeyUp .. EditKeyPoint).
    void editCommand(int commandId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateGridUnit();
    void relayout();

    NetworkListWindow &m_list;
    NetworkListEditor m_editor;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    int m_contentHeight = 0;
    int m_contentWidth = 0;
};

} // namespace ladder
