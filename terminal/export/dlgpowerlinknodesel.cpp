#include "terminal/export/dlgpowerlinknodesel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

DlgPowerlinkNodesel::DlgPowerlinkNodesel(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Powerlink node selection"));
    auto *layout = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("Node number"), this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("2078"));
    label->setBuddy(m_list);
    for (int node = 1; node <= 239; ++node)
        m_list->addItem(QString::number(node));
    m_list->setCurrentIndex(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_list, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    // The window manager cuts a title wider than the window: leave room for the whole title
    // beside the title bar's own buttons (its font may be bold and larger).
    const QFontMetrics metrics(font());
    setMinimumWidth(metrics.horizontalAdvance(windowTitle()) * 3 / 2 + 160);
}

void DlgPowerlinkNodesel::accept()
{
    m_selected = m_list->currentIndex();
    QDialog::accept();
}
