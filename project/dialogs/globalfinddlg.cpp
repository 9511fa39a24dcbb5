/*
 * Builds the find and the replace dialog from one class and carries their fields to and from the
 * process-wide search settings. The mode given to the constructor decides which controls exist and
 * which of the two settings objects is used. Construction builds the controls first and then fills
 * them; accept stores them again, while Cancel leaves the settings alone. The search itself is not
 * started here.
 */
#include "project/dialogs/globalfinddlg.h"

#include "platform/codepage.h"
#include "project/dialogs/allocoperanddlg.h"
#include "project/dialogs/initdialog.h"
#include "project/globalfind.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CGlobalFindDlg::CGlobalFindDlg(QWidget *parent) : CGlobalFindDlg(false, parent)
{
}

// The order matters: OnInitDialog writes into controls that build creates.
CGlobalFindDlg::CGlobalFindDlg(bool replace, QWidget *parent) : QDialog(parent), m_replaceMode(replace)
{
    build(replace);
    OnInitDialog();
}

void CGlobalFindDlg::build(bool replace)
{
    setObjectName(replace ? QStringLiteral("680") : QStringLiteral("532"));
    setWindowTitle(replace ? QStringLiteral("Global Replace") : QStringLiteral("Global Find"));
    auto *layout = new QGridLayout(this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("1018"));
    layout->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    layout->addWidget(m_find, 0, 1);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("1089"));
    // Keeps Enter in the edit on the OK button instead of opening the operand dialog.
    m_browse->setAutoDefault(false);
    // The operand dialog starts with the text typed so far, and its result replaces that text only
    // when it is confirmed.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        CAllocOperandDlg dlg(this);
        dlg.SetOperand(plat::toAnsi(m_find->text()));
        if (dlg.exec() == QDialog::Accepted)
            m_find->setText(plat::fromAnsi(dlg.GetOperand()));
    });
    layout->addWidget(m_browse, 0, 2);
    int row = 1;
    // m_replace exists only in replace mode and m_selectedOnly only in find mode; the other one
    // stays null. Code that uses them must test m_replaceMode first.
    if (replace) {
        m_replace = new QLineEdit(this);
        m_replace->setObjectName(QStringLiteral("1019"));
        layout->addWidget(new QLabel(QStringLiteral("Replace with:"), this), row, 0);
        layout->addWidget(m_replace, row++, 1);
    }
    m_operandsOnly = new QCheckBox(QStringLiteral("Match operands only"), this);
    m_operandsOnly->setObjectName(QStringLiteral("1001"));
    layout->addWidget(m_operandsOnly, row++, 1);
    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("1000"));
    layout->addWidget(m_matchCase, row++, 1);
    if (!replace) {
        m_selectedOnly = new QCheckBox(QStringLiteral("Selected programs only"), this);
        m_selectedOnly->setObjectName(QStringLiteral("1002"));
        layout->addWidget(m_selectedOnly, row++, 1);
    }
    auto *buttons = AddOkCancelButtons(this);
    // Only the caption changes; the button keeps its role and still ends in accept.
    if (replace)
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Replace All"));
    layout->addWidget(buttons, row, 0, 1, 3);
    connect(m_operandsOnly, &QCheckBox::toggled, this, &CGlobalFindDlg::OnMatchOperandsOnly);
}

void CGlobalFindDlg::OnInitDialog()
{
    if (m_replaceMode) {
        const GlobalReplaceSettings &settings = GetGlobalReplaceSettings();
        m_find->setText(plat::fromAnsi(settings.findText));
        m_replace->setText(plat::fromAnsi(settings.replaceText));
        m_matchCase->setChecked(settings.matchCase);
        m_operandsOnly->setChecked(settings.operandsOnly);
    } else {
        const GlobalFindSettings &settings = GetGlobalFindSettings();
        m_find->setText(plat::fromAnsi(settings.findText));
        m_matchCase->setChecked(settings.matchCase);
        m_operandsOnly->setChecked(settings.operandsOnly);
        m_selectedOnly->setChecked(settings.selectedOnly);
    }
    // setChecked signals only a change, so a box that was off and stays off would not run this
    // slot. The direct call settles "Match case" either way.
    OnMatchOperandsOnly();
}

// Switching operands-only off enables "Match case" again but does not bring back a tick that was
// cleared.
void CGlobalFindDlg::OnMatchOperandsOnly()
{
    if (m_operandsOnly->isChecked())
        m_matchCase->setChecked(false);
    m_matchCase->setEnabled(!m_operandsOnly->isChecked());
}

// Stores the fields of the current mode only, so find and replace each remember their own texts
// and choices. The settings are held by reference; a copy would lose the input.
void CGlobalFindDlg::accept()
{
    if (m_replaceMode) {
        GlobalReplaceSettings &settings = GetGlobalReplaceSettings();
        settings.findText = plat::toAnsi(m_find->text());
        settings.replaceText = plat::toAnsi(m_replace->text());
        settings.matchCase = m_matchCase->isChecked();
        settings.operandsOnly = m_operandsOnly->isChecked();
    } else {
        GlobalFindSettings &settings = GetGlobalFindSettings();
        settings.findText = plat::toAnsi(m_find->text());
        settings.matchCase = m_matchCase->isChecked();
        settings.operandsOnly = m_operandsOnly->isChecked();
        settings.selectedOnly = m_selectedOnly->isChecked();
    }
    QDialog::accept();
}

// Differs from the find dialog only by the mode passed on, which makes build create the m_replace
// edit that ReplaceEdit returns.
CGlobalReplaceDlg::CGlobalReplaceDlg(QWidget *parent) : CGlobalFindDlg(true, parent)
{
}
