/*
 * Builds the dialog in code and turns a click on Cancel into a flag that the print loop polls
 * through IsAborted between pages.
 */
#include "project/print/printabortdlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CPrintAbortDlg::CPrintAbortDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintAbortDlg"));
    setWindowTitle(QStringLiteral("Abort Printing"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Printing in progress..."), this));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_aborted = true;
        // Hidden, not closed: under WA_DeleteOnClose a close would destroy the flag before it is
        // read.
        hide();
    });
}
