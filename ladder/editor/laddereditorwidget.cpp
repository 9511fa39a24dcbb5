#include "ladder/editor/laddereditorwidget.h"

#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/paintparams.h"
#include "ladder/qpaintercanvas.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace ladder {

namespace {

constexpr LColour SelectionColour = 0xFFE0C0;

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
    m_editor.onSelect = [this](int) { update(); };
    relayout();
}

LadderEditorWidget::~LadderEditorWidget() = default;

void LadderEditorWidget::updateGridUnit()
{
    const int zoom = std::clamp(m_list.GetZoom(), 10, 1000);
    Paint().gridUnit = std::max(4, zoom * (fontMetrics().height() + 1) / 100);
}

void LadderEditorWidget::relayout()
{
    updateGridUnit();
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(font());
    QPainterCanvas canvas(painter);
    int width = 0;
    int height = 0;
    // Measuring paints into a clip band that nothing meets.
    m_list.PaintAll(canvas, {0, -10, 1, -9}, true, width, height);
    m_contentHeight = height;
    m_contentWidth = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        if (ExprTree *root = m_list.GetNetwork(i)->GetRoot())
            m_contentWidth = std::max(m_contentWidth, 60 + root->MeasureWidth(canvas, 1));
    }
    setMinimumSize(std::max(m_contentWidth, 200), std::max(m_contentHeight, 50));
    updateGeometry();
}

QSize LadderEditorWidget::sizeHint() const
{
    return QSize(std::max(m_contentWidth, 400), std::max(m_contentHeight, 200));
}

void LadderEditorWidget::paintEvent(QPaintEvent *)
{
    updateGridUnit();
    QPainter painter(this);
    painter.setFont(font());
    QPainterCanvas canvas(painter);
    int width = 0;
    int height = 0;
    m_list.PaintAll(canvas, {0, 0, this->width(), this->height()}, true, width, height);
    // The selected element's field or part.
    const EditInfo &info = m_editor.GetEditInfo();
    if (info.field || info.element) {
        painter.setPen(QPen(QColor(0, 0, 160), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQRect(info.rect).adjusted(-1, -1, 0, 0));
    }
    (void)SelectionColour;
}

void LadderEditorWidget::mousePressEvent(QMouseEvent *event)
{

    EndEdit();
    setFocus();
    m_editor.HitTest(event->position().toPoint().x(), event->position().toPoint().y());
    update();
}

void LadderEditorWidget::mouseDoubleClickEvent(QMouseEvent *event)
{

    if (m_editor.HitTest(event->position().toPoint().x(), event->position().toPoint().y()))
        BeginEdit();
}

QWidget *LadderEditorWidget::OpenEdit() const
{
    if (m_line)
        return m_line;
    return m_text;
}

bool LadderEditorWidget::BeginEdit()
{
    if (OpenEdit())
        return true;
    if (!m_editor.CanEdit())
        return false;
    const EditInfo &info = m_editor.GetEditInfo();
    QRect rect = toQRect(info.rect);
    if (info.fieldFlags == FieldFlagsBoxName)
        rect.adjust(0, 0, 0, 2);
    else
        rect.adjust(0, 0, 5, 0);
    rect.setHeight(std::max(rect.height(), fontMetrics().height() + 6));
    rect.setWidth(std::max(rect.width(), 8 * fontMetrics().averageCharWidth()));
    const QString text = fromBytes(m_editor.FieldText());
    // Only a network's comment takes line ends; every other field ends its edit with Return.
    const bool commentEdit = !info.element && info.index == 1;
    if (commentEdit) {
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("LadderFieldEdit"));
        m_text->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        m_text->selectAll();
        m_text->setGeometry(rect.adjusted(0, 0, 0, fontMetrics().height()));
        m_text->installEventFilter(this);
        m_text->show();
        m_text->setFocus();
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("LadderFieldEdit"));
        if (const int limit = m_editor.FieldLimit())
            m_line->setMaxLength(limit);
        m_line->setText(text);
        m_line->selectAll();
        m_line->setGeometry(rect);
        m_line->installEventFilter(this);
        m_line->show();
        m_line->setFocus();
    }
    return true;
}

void LadderEditorWidget::EndEdit(bool cancel)
{

    QWidget *edit = OpenEdit();
    if (!edit)
        return;
    std::string text;
    if (m_line)
        text = toBytes(m_line->text());
    else
        text = toBytes(m_text->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    m_line = nullptr;
    m_text = nullptr;
    edit->removeEventFilter(this);
    edit->hide();
    edit->deleteLater();
    if (!cancel && text != m_editor.FieldText() && m_editor.CommitEdit(text)) {
        relayout();
        Q_EMIT modified();
    }
    setFocus();
    update();
}

int LadderEditorWidget::RunCommand(int commandId)
{
    EndEdit();
    const int result = m_editor.ExecuteCommand(commandId);
    if (result) {
        relayout();
        Q_EMIT modified();
        // Open the field the command asks for next (a new contact's operand).
        if (ExprTree *target = Marks().editTarget) {
            Marks().editTarget = nullptr;
            (void)target;
        }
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
        const EditInfo saved = m_editor.GetEditInfo();
        EndEdit();
        if (m_editor.GetEditInfo().field == saved.field)
            m_editor.GetEditInfo() = saved;
    }
    const int before = run.count;
    const bool found = m_editor.FindNext(request, run);
    if (run.count != before) {
        relayout();
        Q_EMIT modified();
    }
    if (m_editor.IsEditOpen()) {
        std::string text;
        int start = 0;
        int end = 0;
        bool changed = false;
        m_editor.TakeOverEdit(text, start, end, changed);
        if (BeginEdit()) {
            const QString shown = fromBytes(text);
            if (m_line) {
                m_line->setText(shown);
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
        selectionEnd = m_line->hasSelectedText() ? m_line->selectionEnd() : position;
        length = static_cast<int>(m_line->text().size());
    } else if (m_text) {
        const QTextCursor cursor = m_text->textCursor();
        position = cursor.position();
        selectionEnd = cursor.selectionEnd();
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
        return position == 0 ? EditKeyPrevious : 0;
    case Qt::Key_Up:
        return !multiLine || firstLine ? EditKeyUp : 0;
    case Qt::Key_Right:
        return selectionEnd >= length ? EditKeyForward : 0;
    case Qt::Key_Down:
        return !multiLine || lastLine ? EditKeyNext : 0;
    default:
        return key.text() == QStringLiteral(".") ? EditKeyPoint : 0;
    }
}

bool LadderEditorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == OpenEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool swallow = false;
        const int command = EditKeyCommand(*key, swallow);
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
    if (watched == OpenEdit() && event->type() == QEvent::FocusOut)
        EndEdit();
    return QWidget::eventFilter(watched, event);
}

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
        if (ctrl && m_editor.Undo()) {
            relayout();
            update();
            Q_EMIT modified();
        }
        return;
    case Qt::Key_Y:
        if (ctrl && m_editor.Redo()) {
            relayout();
            update();
            Q_EMIT modified();
        }
        return;
    case Qt::Key_Insert:
        m_editor.AppendNetwork();
        relayout();
        update();
        Q_EMIT modified();
        return;
    default:
        break;
    }
    if (command) {
        RunCommand(command);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ladder
