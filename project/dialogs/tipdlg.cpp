/*
 * Builds the tip window and hands its clicks to a CTipReader, which supplies the tips and the
 * startup choice. The constructor shows the reader's current tip; OnNextTip first moves the reader
 * on and then shows what it gives. Only accept stores the check box, so leaving through reject, as
 * Escape does, keeps the old choice.
 */
#include "project/dialogs/tipdlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "project/tipreader.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CTipDlg::CTipDlg(const std::string &suffix, const std::string &folder, QWidget *parent)
    : QDialog(parent)
    , m_reader(std::make_unique<CTipReader>(suffix, folder))
{
    setWindowTitle(QStringLiteral("JQX - Tip of the Day"));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("tipFrame"));
    // Without this the child frame would not paint a background of its own and the white set below
    // would not show.
    frame->setAutoFillBackground(true);
    QPalette white = frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    frame->setPalette(white);
    frame->setFrameShape(QFrame::Box);

    auto *icon = new QLabel(frame);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *heading = new QLabel(plat::fromAnsi(plat::LoadString(5003)), frame);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    heading->setFont(bold);
    m_tip = new QLabel(frame);
    m_tip->setWordWrap(true);
    m_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tip->setMinimumSize(320, 90);

    auto *band = new QHBoxLayout;
    band->addWidget(icon);
    band->addWidget(heading, 1);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(band);
    frameLayout->addWidget(m_tip, 1);

    m_startup = new QCheckBox(QStringLiteral("&Show Tips on StartUp"), this);
    m_startup->setChecked(m_reader->GetShowAtStartup());
    m_next = new QPushButton(QStringLiteral("&Next Tip"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_startup);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    connect(m_next, &QPushButton::clicked, this, &CTipDlg::OnNextTip);
    connect(close, &QPushButton::clicked, this, &CTipDlg::accept);
    m_tip->setText(plat::fromAnsi(m_reader->GetTip()).trimmed());
    // Without a tips file there is nothing to move on to.
    m_next->setEnabled(m_reader->HasFile());
}

// Defined here because the header only forward-declares CTipReader, and unique_ptr needs the
// complete type to delete it.
CTipDlg::~CTipDlg() = default;

void CTipDlg::OnNextTip()
{
    m_reader->NextTip();
    m_tip->setText(plat::fromAnsi(m_reader->GetTip()).trimmed());
    m_next->setEnabled(m_reader->HasFile());
}

void CTipDlg::accept()
{
    QDialog::accept();
    // The base accept has only hidden the dialog, so the check box can still be read.
    m_reader->StoreShowAtStartup(m_startup->isChecked());
}
