/*
 * Builds a modal-style box from a program file's version record and a picture painted in code. The
 * constructor reads the record once, and the product version text from it feeds both the window
 * title and the version line. Both are split at the first digit, so the name part and the number
 * part come from one string. The remaining texts go into labels as they are read, and a button
 * hands over to the link layer for the detailed list.
 */
#include "app/aboutdlg.h"

#include "app/moduleversion.h"
#include "app/linklayer.h"
#include "platform/codepage.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Complements fromDigit: the two results joined give the text back. Without a digit this one
// returns everything and the other nothing. The first digit anywhere counts, so a digit inside a
// product name would already end the name.
std::string cutBeforeDigit(const std::string &text)
{
    const auto digit = text.find_first_of("0123456789");
    return digit == std::string::npos ? text : text.substr(0, digit);
}

std::string fromDigit(const std::string &text)
{
    const auto digit = text.find_first_of("0123456789");
    return digit == std::string::npos ? std::string() : text.substr(digit);
}

// The product picture (a valve terminal), drawn.
QPixmap productPicture()
{
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(6, 34, 84, 40), 4, 4);
    // Five slabs 13 wide at a pitch of 16: the left edges run from 10 to 74 and the last ends at
    // 87, inside the body's right edge at 90. They are drawn after the body because they overlap
    // its top, from y 34 to 40.
    for (int i = 0; i < 5; ++i) {
        p.setBrush(i % 2 ? QColor(0, 110, 180) : QColor(0, 140, 210));
        p.drawRect(QRectF(10 + i * 16, 14, 13, 26));
        p.setBrush(QColor(60, 200, 80));
        // The centre is the slab's left edge plus half its width, 10 + 6.5 = 16.5 for the first.
        p.drawEllipse(QPointF(16.5 + i * 16, 20), 2.5, 2.5);
    }
    p.setPen(QColor(0, 70, 140));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(14);
    p.setFont(font);
    p.drawText(QRectF(6, 48, 84, 20), Qt::AlignCenter, QStringLiteral("QZV"));
    return pixmap;
}

} // namespace

std::string CAboutDlg::Caption(const std::string &productVersion)
{
    std::string caption = "About...";
    caption = caption.substr(0, caption.find('.'));
    return cutBeforeDigit(caption + " " + productVersion);
}

std::string CAboutDlg::VersionLine(const std::string &productVersion)
{
    return cutBeforeDigit("Version 4.0") + fromDigit(productVersion);
}

CAboutDlg::CAboutDlg(QWidget *parent, const std::string &programFile)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("300"));
    CModuleVersion version;
    // The record has to be loaded before the GetValue calls below.
    version.GetFileVersionInfo(programFile.empty() ? plat::toAnsi(QCoreApplication::applicationFilePath()) : programFile);
    const std::string productVersion = version.GetValue("ProductVersion");
    setWindowTitle(plat::fromAnsi(Caption(productVersion)).trimmed());

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("2016"));
    picture->setPixmap(productPicture());
    m_name = new QLabel(plat::fromAnsi(version.GetValue("ProductName")), this);
    m_name->setObjectName(QStringLiteral("1001"));
    m_version = new QLabel(plat::fromAnsi(VersionLine(productVersion)), this);
    m_version->setObjectName(QStringLiteral("1002"));
    m_copyright = new QLabel(plat::fromAnsi(version.GetValue("LegalCopyright")), this);
    m_copyright->setObjectName(QStringLiteral("1003"));
    for (QLabel *label : {m_name, m_version, m_copyright}) {
        // The label's font is changed on a copy and set back, which keeps its family and size.
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
    }
    auto *liability1 = new QLabel(QStringLiteral("This program is provided as is. The manufacturer accepts no liability "
                                                 "for damage caused by its use."),
                                  this);
    liability1->setWordWrap(true);
    auto *liability2 = new QLabel(QStringLiteral("Check every setting written to a terminal before the plant is "
                                                 "started; the user alone is responsible for safe operation."),
                                  this);
    liability2->setWordWrap(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto *info = new QPushButton(QStringLiteral("Version Info"), this);
    info->setObjectName(QStringLiteral("2046"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(info, &QPushButton::clicked, this, &CAboutDlg::OnVersionInfo);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_name);
    texts->addWidget(m_version);
    texts->addWidget(m_copyright);
    texts->addSpacing(8);
    texts->addWidget(liability1);
    texts->addWidget(liability2);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    // Stretch 1 against the picture's 0 gives extra width to the texts.
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(info);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(440);
}

void CAboutDlg::OnVersionInfo()
{
    // Without a link layer the button does nothing.
    if (const AppLinkLayer *link = GetAppLinkLayer())
        link->showVersionInfo(this);
}
