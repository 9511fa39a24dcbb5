/*
 * Shows a comparison report as formatted text in a read-only control. The caller fills m_report
 * and calls DoModal, which first has OnInitDialog build the lines and write them, and runs the
 * dialog only if that worked. The constructor makes just the empty control and its font.
 */
#include "terminal/editor/qzvdiffdlg.h"

#include "appservices/appsettings.h"
#include "platform/codepage.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

namespace {

// Starts from the system's fixed-width font and lays the stored settings over it, so an empty face
// name still gives aligned columns.
QFont reportFont()
{
    LogFont lf;
    if (!GetStlFont(&lf) || lf.height == 0)
        GetSystemFixedFont(&lf);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (lf.faceName[0])
        font.setFamily(QString::fromLatin1(lf.faceName));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // A LogFont height may be negative, meaning character height; -13 becomes 13 pixels here.
    if (lf.height != 0)
        font.setPixelSize(std::abs(lf.height));
    if (lf.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(lf.weight / 10 + 0, 100, 900)));
    font.setItalic(lf.italic != 0);
    return font;
}

} // namespace

CQZVDiffDlg::CQZVDiffDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("667"));
    setWindowTitle(QStringLiteral("Actual-Nominal-Comparison"));
    setSizeGripEnabled(true);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("1018"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setFont(reportFont());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    resize(760, 480);
}

bool CQZVDiffDlg::OnInitDialog()
{
    std::vector<QZVDiffLine> lines;
    if (!m_report.Build(lines))
        return false;
    setWindowTitle(plat::fromAnsi(m_report.Title()));
    m_text->clear();
    QTextCursor cursor(m_text->document());
    QTextCharFormat normal;
    normal.setForeground(Qt::black);
    normal.setBackground(Qt::white);
    QTextCharFormat highlight;
    highlight.setForeground(Qt::white);
    highlight.setBackground(QColor(0, 0, 0x80));
    // Blocks are inserted between lines, not after them, so three lines give three blocks and no
    // empty one at the end.
    bool first = true;
    for (const QZVDiffLine &line : lines) {
        if (!first)
            cursor.insertBlock();
        first = false;
        // A fresh copy for each line, so bold set on one does not carry over to the next.
        QTextCharFormat format = line.highlight ? highlight : normal;
        if (line.bold)
            format.setFontWeight(QFont::Bold);
        cursor.insertText(plat::fromAnsi(line.text), format);
    }
    m_text->moveCursor(QTextCursor::Start);
    return true;
}

int CQZVDiffDlg::DoModal()
{
    if (!OnInitDialog())
        return -1;
    return exec();
}
