/*
 * Lets the user edit a fixed byte buffer as hexadecimal text. SetData fills the buffer before the
 * first show, which turns it into text once; a key filter then admits hexadecimal digits, spacing
 * and cursor keys, and accepting parses the text back into the same buffer for GetData to copy
 * out. Cancelling, or ending from outside, leaves the buffer as it was. The first show also enters
 * the dialog in a process-wide pointer used by Active and EndActive, and the destructor takes it
 * out.
 */
#include "terminal/editor/qzvhexdlg.h"

#include "platform/codepage.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
CQZVHexDlg *s_activeHexDlg = nullptr;
// The edit's text is read up to this many characters.
constexpr int kMaxTextChars = 1000;
} // namespace

CQZVHexDlg::CQZVHexDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("693"));
    setWindowTitle(QStringLiteral("Hex"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1018"));
    m_edit->setTabChangesFocus(true);
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo reports the font really matched, which need not be the one asked for; hex columns
    // line up only in a fixed pitch.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_edit->setFont(font);
    m_edit->installEventFilter(this);
    // Sixteen bytes at three characters each ("FF "), so 48 digits wide plus a margin.
    m_edit->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(16 * 3, QLatin1Char('0'))) + 24);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CQZVHexDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CQZVHexDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

CQZVHexDlg::~CQZVHexDlg()
{
    // Another dialog may have been shown since; its entry must survive this one's end.
    if (s_activeHexDlg == this)
        s_activeHexDlg = nullptr;
}

CQZVHexDlg *CQZVHexDlg::Active()
{
    return s_activeHexDlg;
}

bool CQZVHexDlg::EndActive(int result)
{
    if (!s_activeHexDlg)
        return false;
    // done() bypasses accept(), so the typed text is not parsed.
    s_activeHexDlg->done(result);
    return true;
}

void CQZVHexDlg::SetData(const std::uint8_t *bytes, unsigned n)
{
    // The length only decides how many bytes are shown. With null bytes it still changes, while
    // the buffer keeps its contents.
    m_length = int(std::min<unsigned>(n, kMaxBytes));
    if (bytes)
        std::memcpy(m_buffer, bytes, std::size_t(m_length));
}

void CQZVHexDlg::GetData(std::uint8_t *out, unsigned n) const
{
    // Copies by n and not by the length set in SetData; beyond 64 bytes, out stays untouched.
    if (out)
        std::memcpy(out, m_buffer, std::min<unsigned>(n, kMaxBytes));
}

void CQZVHexDlg::showEvent(QShowEvent *event)
{
    // A later show keeps the text as it stands, so SetData must come before the first one.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CQZVHexDlg::OnInitDialog()
{
    s_activeHexDlg = this;
    std::string text;
    char pair[4];
    for (int i = 0; i < m_length; ++i) {
        // Two digits, a space and the terminator fill pair exactly: 0x0A becomes "0A ".
        std::snprintf(pair, sizeof pair, "%02X ", m_buffer[i]);
        text += pair;
    }
    m_edit->setPlainText(QString::fromLatin1(text.c_str()));
    if (!m_title.empty())
        setWindowTitle(plat::fromAnsi(m_title));
    m_edit->setFocus();
}

bool CQZVHexDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool allowed = key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter
                             || key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right
                             || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Delete
                             || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_F);
        if (event->type() == QEvent::ShortcutOverride) {
            // Keep Ctrl+V and the like from reaching the edit as shortcuts.
            if (!allowed || (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier)) {
                // An accepted override comes back as a plain KeyPress, which the test below
                // discards.
                event->accept();
                return true;
            }
            return false;
        }
        if (!allowed || (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier))
            return true; // discarded
    }
    return QDialog::eventFilter(watched, event);
}

void CQZVHexDlg::accept()
{
    const std::string text = m_edit->toPlainText().left(kMaxTextChars).toStdString();
    std::size_t pos = 0;
    for (int n = 0; n < kMaxBytes; ++n) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string token = text.substr(pos, end - pos);
        unsigned int value = 0;
        // Only the low byte counts: "1FF" gives FF. A token that is not hexadecimal leaves its
        // byte unchanged but still uses up position n, and bytes after the last token keep their
        // old values.
        if (std::sscanf(token.c_str(), "%X", &value) == 1)
            m_buffer[n] = std::uint8_t(value & 0xFF);
        pos = end;
    }
    QDialog::accept();
}
