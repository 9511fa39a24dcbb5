/*
 * Builds a closing page of fixed widgets, two wrapped texts beside an icon, under a header from
 * the string table. It has no input to store, so it overrides neither the data exchange nor the
 * routing and leaves both to its base.
 */
#include "link/wizfinish.h"

#include "link/statusicons.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QGridLayout>
#include <QLabel>

CWizFinish::CWizFinish()
    : CWizPage(121, QString())
{
    SetHeader(plat::fromAnsi(plat::LoadString(257)), plat::fromAnsi(plat::LoadString(263)));
}

void CWizFinish::OnInitDialog()
{
    auto *layout = new QGridLayout(this);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("559"));
    icon->setPixmap(CStatusIcons::addressStatus(0));
    auto *text1 = new QLabel(QStringLiteral("Once the connection has been configured correctly you can use the online "
                                            "functionality of QZV-VKW.\n\nUse the [Online] menu or the toolbar buttons."),
                             this);
    text1->setWordWrap(true);
    auto *text2 = new QLabel(QStringLiteral("You can start the wizard again by selecting [View] [Wizard] or the wizard "
                                            "button from the toolbar."),
                             this);
    text2->setWordWrap(true);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text1, 0, 1);
    layout->addWidget(text2, 1, 1);
    // The empty row 2 takes the spare height and keeps the texts at the top; column 1 takes the
    // spare width for the wrapped lines.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(1, 1);
}
