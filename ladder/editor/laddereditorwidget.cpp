/*
 * Shows a network list in a scrolling widget and turns mouse, keyboard and find requests into
 * calls on the editor object m_editor, which holds the selection and changes the networks. The
 * widget itself owns the scroll bars, the in-place edit control and the drag gesture. Changes
 * follow one path: an open edit is ended, m_editor does the work, relayout measures the networks
 * again and modified() is emitted. Elements learn their positions while they are drawn, so a
 * network is laid out on a scratch canvas before a field in it is opened or a drop is tested.
 */
#include "ladder/editor/laddereditorwidget.h"

#include "ladder/editor/editcontrolinfolist.h"
#include "ladder/dragstate.h"
#include "ladder/ladderhost.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/paintparams.h"
#include "ladder/qpaintercanvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextCursor>

namespace ladder {

namespace {

constexpr LColour SelectionColour = 0xFFE0C0;

// Lets rung heights be measured with the editor font while a canvas of it is at hand (the wrapped
// layout needs text widths).
class MeasureWith
{
public:
    // The former canvas is put back at the end of the scope, so these objects can nest. Declare
    // one after its canvas, so that the pointer is withdrawn before the canvas is destroyed.
    explicit MeasureWith(LadderCanvas &canvas) : m_old(Paint().measureCanvas) { Paint().measureCanvas = &canvas; }
    ~MeasureWith() { Paint().measureCanvas = m_old; }
    MeasureWith(const MeasureWith &) = delete;
    MeasureWith &operator=(const MeasureWith &) = delete;

private:
    LadderCanvas *m_old;
};

// Empty rectangles become one pixel wide or high, so that a frame or edit placed there still has
// an area.
QRect toQRect(const LRect &r)
{
    return QRect(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
}

// Texts are Windows-1252 bytes; Latin-1 covers the characters the ladder fields use.
QString fromBytes(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toBytes(const QString &text)
{
    return text.toLatin1().toStdString();
}

} // namespace

LadderEditorWidget::LadderEditorWidget(NetworkListWindow &list, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_editor(list)
{
    setObjectName(QStringLiteral("LadderEditor"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setObjectName(QStringLiteral("LadderVerticalBar"));
    // The vertical bar has a fixed range and its value is a fraction of the scroll range; the
    // horizontal bar counts pixels.
    m_vbar->setRange(0, Scroller::ScrollBarRange);
    m_vbar->hide();
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("LadderHorizontalBar"));
    m_hbar->hide();
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) {
        // Set while the code itself moves or resizes a bar, so that only changes made by the user
        // scroll the contents and end the edit.
        if (m_settingBar)
            return;
        Scroller &scroller = m_editor.GetScroller();
        const int range = scroller.GetMaximum() - scroller.GetMinimum();
        // Scales the bar value to the scroller's range: halfway along the bar with a range of 600
        // gives the minimum + 300. The product is formed in 64 bits so that tall lists do not
        // overflow it.
        scroller.SetPosition(scroller.GetMinimum()
                                 + static_cast<int>(static_cast<long long>(value) * range / Scroller::ScrollBarRange),
                             false);
        EndEdit();
        m_editor.RequestVisibleValues();
        update();
    });
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_settingBar)
            return;
        EndEdit();
        m_hpos = value;
        update();
    });
    m_editor.SetWindow(this);
    m_editor.onSelect = [this](int) { update(); };
    relayout();
}

LadderEditorWidget::~LadderEditorWidget()
{
    // The drag state is shared by all editors and would outlive this widget, so a drag begun here
    // has to be cancelled here.
    if (m_dragging)
        m_editor.CancelDrag();
    // m_editor is a member and is destroyed after this body has run; it must not call back into a
    // window that is half gone.
    m_editor.SetWindow(nullptr);
}

// Writes this widget's font height and zoom into the shared paint parameters. Whatever measures or
// draws calls this first, because the networks read their sizes from there.
void LadderEditorWidget::updateGridUnit()
{
    Paint().charHeight = fontMetrics().height();
    const int zoom = std::clamp(m_list.GetZoom(), 10, 1000);
    Paint().gridUnit = std::max(4, NetworkListWindow::GridUnitFor(zoom));
}

void LadderEditorWidget::relayout()
{
    updateGridUnit();
    // Nothing is drawn on this image; it gives a painter with the widget's font outside a paint
    // event, for measuring text.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(font());
    QPainterCanvas canvas(painter);
    const MeasureWith measure(canvas);
    // paintEvent compares these with the current settings and lays out again when they differ.
    m_laidOutWrapped = Paint().wrapRungs;
    m_laidOutRungWidth = Paint().rungWidth;
    m_contentHeight = 0;
    m_contentWidth = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        Network *network = m_list.GetNetwork(i);
        // Heights kept from another rail setting, or measured without the font, are stale.
        network->InvalidateRows();
        m_contentHeight += network->GetHeight();
        if (ExprTree *root = network->GetRoot()) {
            // A network that ends in coils takes one more grid unit for the rail.
            const int rail = root->GetTypeCode() == TypeCoilEnd ? GridUnit() : 0;
            m_contentWidth = std::max(m_contentWidth, Paint().numberColumnWidth + 1 + rail
                                                          + root->MeasureWidth(canvas, 1) + GridUnit());
        }
    }
    // The empty row after the last network while the program is monitored.
    if (Host().IsDocumentOnline(m_list.GetProgram()))
        m_contentHeight += GridUnit() + 1;
    updateGeometry();
    updateScrollBars();
}

void LadderEditorWidget::updateScrollBars()
{
    const int barWidth = m_vbar->sizeHint().width();
    const int barHeight = m_hbar->sizeHint().height();
    // Each bar takes room from the other, so the vertical one is tested twice. In a 400 x 300
    // widget with 15 pixel bars, contents of 410 x 290 need the horizontal bar, which leaves a
    // height of 285, and so the vertical one too. The width needs no second test: the vertical bar
    // is added late only when the horizontal one is already there.
    bool needV = m_contentHeight > height();
    bool needH = m_contentWidth > width() - (needV ? barWidth : 0);
    needV = m_contentHeight > height() - (needH ? barHeight : 0);
    const int clientWidth = width() - (needV ? barWidth : 0);
    const int clientHeight = height() - (needH ? barHeight : 0);
    // Changing a range can move the bar's value and emit valueChanged, which would end an open
    // edit in the middle of a layout.
    m_settingBar = true;
    m_vbar->setVisible(needV);
    m_hbar->setVisible(needH);
    m_vbar->setGeometry(clientWidth, 0, barWidth, clientHeight);
    m_hbar->setGeometry(0, clientHeight, clientWidth, barHeight);
    m_hbar->setRange(0, std::max(0, m_contentWidth - clientWidth));
    m_hbar->setPageStep(std::max(1, clientWidth));
    // The page is the visible share of the contents in bar units: a third of the contents visible
    // makes the page a third of the range.
    m_vbar->setPageStep(std::max(1, Scroller::ScrollBarRange * clientHeight / std::max(1, m_contentHeight)));
    m_settingBar = false;
    // The handler was held off above, so the offset has to follow the shrunken range here.
    m_hpos = std::clamp(m_hpos, 0, m_hbar->maximum());
    Scroller &scroller = m_editor.GetScroller();
    scroller.SetRange(0, std::max(0, m_contentHeight - clientHeight));
    if (scroller.GetMaximum() == scroller.GetMinimum())
        SetVerticalScrollBar(0);
}

LRect LadderEditorWidget::ClientRect() const
{
    return {0, 0, width() - (m_vbar->isVisible() ? m_vbar->width() : 0),
            height() - (m_hbar->isVisible() ? m_hbar->height() : 0)};
}

void LadderEditorWidget::SetHorizontalPosition(int x)
{
    m_hpos = std::max(0, x);
    m_settingBar = true;
    m_hbar->setValue(m_hpos);
    m_settingBar = false;
}

// Moves just the thumb. The guard keeps the rounded bar value from being scaled back into the
// scroller's position.
void LadderEditorWidget::SetVerticalScrollBar(int value)
{
    m_settingBar = true;
    m_vbar->setValue(value);
    m_settingBar = false;
}

void LadderEditorWidget::ScrollContents(int, int)
{
    // The whole client area is painted again: networks are cheap to draw, and the open edit and
    // the selection frame move with the contents.
    update();
}

void LadderEditorWidget::InvalidateRect(const LRect &rect, bool)
{
    update(QRect(rect.left, rect.top, std::max(rect.Width(), 1), std::max(rect.Height(), 1)));
}

// From widget to list coordinates: with m_hpos 30 and the contents scrolled down by 100, (10, 20)
// becomes (40, 120). Hit tests and drags work in these coordinates.
QPoint LadderEditorWidget::toDocument(const QPoint &point) const
{
    return QPoint(point.x() + m_hpos, point.y() + ScrollTop());
}

// Draws one network for its side effects: its elements take their positions and markers from the
// drawing, and the pixels are thrown away. Does nothing when the list has no top for the index.
void LadderEditorWidget::layoutNetwork(int index)
{
    int top = 0;
    int height = 0;
    if (!m_list.GetNetworkTop(index, top, height))
        return;
    updateGridUnit();
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(font());
    QPainterCanvas canvas(painter);
    const MeasureWith measure(canvas);
    m_list.GetNetwork(index)->Paint(canvas, index, top, true, {0, top, 32767, top + height});
}

QSize LadderEditorWidget::sizeHint() const
{
    return QSize(std::max(m_contentWidth, 400), std::max(m_contentHeight, 200));
}

void LadderEditorWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScrollBars();
}

void LadderEditorWidget::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120. Turning away from the user is positive and scrolls up, hence the
    // subtraction below.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    EndEdit();
    m_editor.GetScroller().SetPosition(ScrollTop() - steps * 3 * GridUnit(), true);
    m_editor.RequestVisibleValues();
    update();
    event->accept();
}

void LadderEditorWidget::paintEvent(QPaintEvent *event)
{
    // Must come before the painter is opened and the grid unit is used, since it changes the
    // heights and the scroll range.
    if (Paint().wrapRungs != m_laidOutWrapped || Paint().rungWidth != m_laidOutRungWidth)
        relayout();
    updateGridUnit();
    QPainter painter(this);
    painter.setFont(font());
    const LRect client = ClientRect();
    painter.setClipRect(QRect(0, 0, client.Width(), client.Height()));
    QPainterCanvas canvas(painter);
    const MeasureWith measure(canvas);
    int width = 0;
    int height = 0;
    const QRect area = event->rect();
    {
        // Horizontal scrolling shifts the canvas origin, while the vertical position is passed to
        // the list. The clip rectangle is therefore moved by m_hpos too, and QRect's inclusive
        // right and bottom edges get 1 added. The shift ends with this block because the frame
        // below is in window coordinates.
        OriginShift shift(canvas, -m_hpos, 0);
        m_list.Paint(canvas, true, {area.left() + m_hpos, area.top(), area.right() + 1 + m_hpos, area.bottom() + 1},
                     ScrollTop(), width, height, 0);
    }
    // The selected element's field or part.
    const EditInfo &info = m_editor.GetEditInfo();
    if (info.field || info.element) {
        painter.setPen(QPen(QColor(0, 0, 160), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws a pixel beyond the rectangle's width and height, so moving the top
        // left corner by 1 puts the frame just outside the field on all four sides.
        painter.drawRect(toQRect(m_editor.ToWindow(info.rect)).adjusted(-1, -1, 0, 0));
    }
    (void)SelectionColour;
}

void LadderEditorWidget::mousePressEvent(QMouseEvent *event)
{
    // Committing can change heights, so it comes before the point is tested against the networks.
    EndEdit();
    setFocus();
    const QPoint point = toDocument(event->position().toPoint());
    // A press on an element only makes a drag possible; mouseMoveEvent starts it once the mouse
    // has moved far enough with the button held.
    m_pressedOnElement = m_editor.HitTest(point.x(), point.y()) && event->button() == Qt::LeftButton;
    m_pressPoint = event->position().toPoint();
    update();
}

void LadderEditorWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const bool copy = event->modifiers() & Qt::ControlModifier;
    if (!m_dragging) {
        if (!m_pressedOnElement || !(event->buttons() & Qt::LeftButton)
            || (at - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before the attempt, so that a refused drag is not tried again on each further
        // move but needs a new press.
        m_pressedOnElement = false;
        if (!m_editor.BeginDrag(copy))
            return;
        m_dragging = true;
        setCursor(Qt::DragMoveCursor);
    }
    const QPoint point = toDocument(at);
    // Control is read on each move, so the user can switch between moving and copying during the
    // drag.
    m_editor.DragTo(point.x(), point.y(), copy);
    update();
}

void LadderEditorWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedOnElement = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    unsetCursor();
    const QPoint point = toDocument(event->position().toPoint());
    // The steps down to EndDrag depend on their order: the drag point is set, drawing the target
    // network lights the marker under it, and EndDrag then acts on that state.
    m_editor.DragTo(point.x(), point.y(), event->modifiers() & Qt::ControlModifier);
    // The markers light up while a network is drawn: lay the target out at the release point.
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (m_list.GetNetwork(i) == Drag().network)
            layoutNetwork(i);
    if (m_editor.EndDrag()) {
        relayout();
        Q_EMIT modified();
    }
    update();
}

void LadderEditorWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = toDocument(event->position().toPoint());
    if (m_editor.HitTest(point.x(), point.y()))
        BeginEdit();
}

// At most one of the two controls exists at a time, and both pointers are null when no edit is
// open. The rest of the code takes this as the test for an open edit.
QWidget *LadderEditorWidget::OpenEdit() const
{
    if (m_line)
        return m_line;
    return m_text;
}

// Opens an edit control over the selected field and returns whether one is open afterwards, also
// when it was open before. The rectangle is valid only after the layout below.
bool LadderEditorWidget::BeginEdit()
{
    if (OpenEdit())
        return true;
    if (!m_editor.CanEdit())
        return false;
    // A field found by a search may lie in a network that was not painted yet: lay it out and
    // let the element describe its field again from where it is now.
    layoutNetwork(m_editor.GetSelectedNetwork());
    EditInfo &current = m_editor.GetEditInfo();
    if (current.element && current.field)
        current.element->FillEditInfo(current, current.index, current.field, current.slotRef);
    LRect windowRect;
    if (!m_editor.PrepareEdit(windowRect))
        return false;
    const EditInfo &info = m_editor.GetEditInfo();
    QRect rect = toQRect(windowRect);
    if (info.fieldFlags == FieldFlagsBoxName)
        rect.adjust(0, 0, 0, 2);
    else
        rect.adjust(0, 0, 5, 0);
    // Small fields still get room for a line of text with its frame and about eight characters.
    rect.setHeight(std::max(rect.height(), fontMetrics().height() + 6));
    rect.setWidth(std::max(rect.width(), 8 * fontMetrics().averageCharWidth()));
    const QString text = fromBytes(m_editor.FieldText());
    // Only a network's comment takes line ends; every other field ends its edit with Return.
    const bool commentEdit = !info.element && info.index == 1;
    QWidget *edit = nullptr;
    if (commentEdit) {
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("LadderFieldEdit"));
        // The field holds "\r\n" but the control works with "\n". EndEdit converts back before it
        // compares, so text that was not touched counts as unchanged.
        m_text->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        m_text->selectAll();
        m_text->setGeometry(rect.adjusted(0, 0, 0, fontMetrics().height()));
        edit = m_text;
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("LadderFieldEdit"));
        // Set before the text, so that the limit applies to it as well; 0 leaves the control's own
        // limit.
        if (const int limit = m_editor.FieldLimit())
            m_line->setMaxLength(limit);
        m_line->setText(text);
        m_line->selectAll();
        m_line->setGeometry(rect);
        edit = m_line;
    }
    RegisterEditControl(edit, info.fieldFlags);
    // From here on eventFilter sees the control's keys first and commits the edit when it loses
    // the focus.
    edit->installEventFilter(this);
    edit->show();
    edit->setFocus();
    update();
    return true;
}

// Takes the text from the open control and commits it if it differs from the field, unless
// cancelled. With keepOpen or textOnly the control stays and its modified mark is cleared;
// otherwise it is closed. Without an open edit it does nothing, so callers need not check.
void LadderEditorWidget::EndEdit(bool cancel, bool keepOpen, bool textOnly)
{
    QWidget *edit = OpenEdit();
    if (!edit)
        return;
    std::string text;
    if (m_line)
        text = toBytes(m_line->text());
    else
        text = toBytes(m_text->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    const bool commit = !cancel && text != m_editor.FieldText();
    if (keepOpen || textOnly) {
        if (commit && m_editor.CommitEdit(text, textOnly, keepOpen)) {
            relayout();
            Q_EMIT modified();
        }
        if (m_line)
            m_line->setModified(false);
        else
            m_text->document()->setModified(false);
        update();
        return;
    }
    // The pointers are cleared first because hiding the control takes its focus away, and a nested
    // EndEdit must find nothing open. The control is deleted later because this may run inside its
    // own key or focus event.
    m_line = nullptr;
    m_text = nullptr;
    UnregisterEditControl(edit);
    edit->removeEventFilter(this);
    edit->hide();
    edit->deleteLater();
    if (commit && m_editor.CommitEdit(text)) {
        relayout();
        Q_EMIT modified();
    }
    setFocus();
    update();
}

// Ends an open edit first, so that the command works on the committed text. A result of 0 means
// that nothing has to be laid out or reported.
int LadderEditorWidget::RunCommand(int commandId)
{
    EndEdit();
    const int result = m_editor.ExecuteCommand(commandId);
    if (result) {
        relayout();
        Q_EMIT modified();
        // Open the field the command names next (a new contact's or coil's operand): the network
        // is laid out first so that the new element knows where it is.
        layoutNetwork(m_editor.GetSelectedNetwork());
        if (m_editor.LocateEditTarget())
            BeginEdit();
    }
    update();
    return result;
}

bool LadderEditorWidget::Find(FindRequest &request, FindState *state)
{
    FindState local;
    FindState &run = state ? *state : local;
    // An open edit is committed first; the search goes on from its field.
    if (OpenEdit()) {
        // Ending the edit can disturb the edit info, from which the search continues. The copy is
        // put back only if the same field is still selected.
        const EditInfo saved = m_editor.GetEditInfo();
        EndEdit();
        if (m_editor.GetEditInfo().field == saved.field)
            m_editor.GetEditInfo() = saved;
    }
    const int before = run.count;
    const bool found = m_editor.FindNext(request, run);
    // A changed count is treated as replaced text: the networks are measured again and the change
    // is reported.
    if (run.count != before) {
        relayout();
        Q_EMIT modified();
    }
    if (m_editor.IsEditOpen()) {
        std::string text;
        int start = 0;
        int end = 0;
        bool changed = false;
        // The search left its hit in m_editor as text with a selection. BeginEdit fills the new
        // control from the field, so that text and selection are set over it afterwards.
        m_editor.TakeOverEdit(text, start, end, changed);
        if (BeginEdit()) {
            const QString shown = fromBytes(text);
            if (m_line) {
                m_line->setText(shown);
                // setSelection takes a start and a length, whereas the cursor below takes two
                // positions: 3 to 7 is start 3, length 4.
                m_line->setSelection(start, end - start);
            } else if (m_text) {
                m_text->setPlainText(shown);
                QTextCursor cursor = m_text->textCursor();
                cursor.setPosition(start);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                m_text->setTextCursor(cursor);
            }
        }
    }
    update();
    return found;
}

// Maps a key in the open control to a command, or 0. swallow is set for keys that end the edit and
// must not reach the control; a command without it is reported while the control still handles the
// key.
int LadderEditorWidget::EditKeyCommand(const QKeyEvent &key, bool &swallow) const
{
    swallow = false;
    const bool multiLine = m_text != nullptr;
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    int position = 0;
    int selectionEnd = 0;
    int length = 0;
    bool firstLine = true;
    bool lastLine = true;
    if (m_line) {
        position = m_line->cursorPosition();
        // Without a selection QLineEdit reports its end as -1, so the cursor position stands in.
        selectionEnd = m_line->hasSelectedText() ? m_line->selectionEnd() : position;
        length = static_cast<int>(m_line->text().size());
    } else if (m_text) {
        const QTextCursor cursor = m_text->textCursor();
        position = cursor.position();
        selectionEnd = cursor.selectionEnd();
        // characterCount includes the closing paragraph separator, which the cursor can't pass.
        length = m_text->document()->characterCount() - 1;
        firstLine = cursor.blockNumber() == 0;
        lastLine = cursor.blockNumber() == m_text->document()->blockCount() - 1;
    }
    switch (key.key()) {
    case Qt::Key_Tab:
        swallow = true;
        return shift ? EditKeyPrevious : EditKeyForward;
    case Qt::Key_Backtab:
        swallow = true;
        return EditKeyPrevious;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!multiLine && !(key.modifiers() & Qt::ControlModifier)) {
            swallow = true;
            return EditKeyNext;
        }
        return 0;
    case Qt::Key_Escape:
        swallow = true;
        return EditKeyEscape;
    case Qt::Key_Left:
        // Arrow keys leave the field only at its edge. In "ABC", Left gives a command at position
        // 0 and Right at position 3; in between they move the cursor.
        return position == 0 ? EditKeyPrevious : 0;
    case Qt::Key_Up:
        return !multiLine || firstLine ? EditKeyUp : 0;
    case Qt::Key_Right:
        return selectionEnd >= length ? EditKeyForward : 0;
    case Qt::Key_Down:
        return !multiLine || lastLine ? EditKeyNext : 0;
    default:
        // The point is not swallowed, so it is typed into the field as well.
        return key.text() == QStringLiteral(".") ? EditKeyPoint : 0;
    }
}

bool LadderEditorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == OpenEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool swallow = false;
        const int command = EditKeyCommand(*key, swallow);
        // Receivers are told before the edit ends and still find the control open with its text.
        // If one of them ends it, the EndEdit below returns at once.
        if (command)
            Q_EMIT editCommand(command);
        if (swallow) {
            // Escape drops the edit; Tab and Return commit it.
            EndEdit(command == EditKeyEscape);
            return true;
        }
        // Ctrl+Return ends a comment edit too.
        if (m_text && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier)) {
            EndEdit();
            return true;
        }
    }
    // Clicking or tabbing elsewhere commits. During a close this does not match, because OpenEdit
    // is already null.
    if (watched == OpenEdit() && event->type() == QEvent::FocusOut)
        EndEdit();
    return QWidget::eventFilter(watched, event);
}

// Handles keys while the widget itself has the focus. Letters name insertions and changes, and
// some of them mean something else with Control: C inserts a contact, Ctrl+C copies.
void LadderEditorWidget::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int command = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        BeginEdit();
        return;
    case Qt::Key_Delete: command = CmdDelete; break;
    case Qt::Key_X: command = ctrl ? CmdCut : 0; break;
    case Qt::Key_C: command = ctrl ? CmdCopy : CmdInsertContact; break;
    case Qt::Key_V: command = ctrl ? CmdPaste : 0; break;
    case Qt::Key_P: command = CmdInsertParallelContact; break;
    case Qt::Key_O: command = CmdInsertCoil; break;
    case Qt::Key_B: command = CmdInsertBox; break;
    case Qt::Key_J: command = CmdJump; break;
    case Qt::Key_R: command = CmdReturn; break;
    case Qt::Key_N: command = CmdNegate; break;
    case Qt::Key_K: command = CmdCycleCoil; break;
    case Qt::Key_Z:
        // An open edit is committed before the history is stepped, so its text is part of what can
        // be undone.
        EndEdit();
        if (ctrl && m_editor.Undo()) {
            relayout();
            update();
            Q_EMIT modified();
        }
        return;
    case Qt::Key_Y:
        EndEdit();
        if (ctrl && m_editor.Redo()) {
            relayout();
            update();
            Q_EMIT modified();
        }
        return;
    case Qt::Key_Insert:
        EndEdit();
        m_editor.AppendNetwork();
        relayout();
        update();
        Q_EMIT modified();
        return;
    default:
        break;
    }
    // Keys that gave no command, such as X or V without Control, go on to the base class.
    if (command) {
        RunCommand(command);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ladder
