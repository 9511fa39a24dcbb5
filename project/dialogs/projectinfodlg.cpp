/*
 * Edits name, controller type and comment of a project in memory; the caller applies the values
 * after exec returns Accepted. The setters fill the members, OnInitDialog copies them into the
 * widgets, and accept copies the widgets back once the name has passed both checks. The combo
 * shows display names while m_target holds a type name, so TargetOfDisplayName translates back on
 * accept.
 */
#include "project/dialogs/projectinfodlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/controllertype.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialog.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/projectlistdlg.h"
#include "project/jqxproject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::string TargetOfDisplayName(const std::string &text)
{
    // If two types share a display name, the first in the target list wins.
    for (const std::string &type : GetRuntimeTargetList())
        if (plat::equalNoCase(GetControllerTypeName(type), text))
            return type;
    // Reached for the extra entry OnInitDialog adds for an unlisted type: it shows the type name
    // itself, which can be handed back unchanged.
    return text;
}

// String 5002 serves as the comment until SetComment replaces it.
CProjectInfoDlg::CProjectInfoDlg(QWidget *parent) : CInitDialog(parent), m_comment(plat::LoadString(5002))
{
    setObjectName(QStringLiteral("435"));
    setWindowTitle(QStringLiteral("Project Settings"));
    auto *layout = new QGridLayout(this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("1080"));
    SetupProjectNameEdit(m_nameEdit);
    QPushButton *rename = AddBrowseButton(this);
    rename->setToolTip(QStringLiteral("Rename Project"));
    m_targetCombo = new QComboBox(this);
    m_targetCombo->setObjectName(QStringLiteral("1052"));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("1027"));
    m_commentEdit->setMaxLength(255);
    m_createdText = new QLabel(this);
    m_createdText->setObjectName(QStringLiteral("1082"));

    auto *nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setBuddy(m_nameEdit);
    auto *targetLabel = new QLabel(QStringLiteral("Controller &type:"), this);
    targetLabel->setBuddy(m_targetCombo);
    auto *commentLabel = new QLabel(QStringLiteral("&Comment:"), this);
    commentLabel->setBuddy(m_commentEdit);
    layout->addWidget(nameLabel, 0, 0);
    layout->addWidget(m_nameEdit, 0, 1);
    layout->addWidget(rename, 0, 2);
    layout->addWidget(targetLabel, 1, 0);
    layout->addWidget(m_targetCombo, 1, 1, 1, 2);
    layout->addWidget(commentLabel, 2, 0);
    layout->addWidget(m_commentEdit, 2, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Created:"), this), 3, 0);
    layout->addWidget(m_createdText, 3, 1, 1, 2);
    auto *buttons = AddOkCancelButtons(this);
    connect(rename, &QPushButton::clicked, this, &CProjectInfoDlg::OnRename);
    layout->addWidget(buttons, 4, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    resize(400, 0);
}

void CProjectInfoDlg::OnInitDialog()
{
    m_targetCombo->clear();
    int selected = -1;
    for (const std::string &type : GetRuntimeTargetList()) {
        // The count before addItem is the index the new entry will get: with two entries present,
        // the third gets index 2. If no type matches, selected stays -1 and the block below adds
        // m_target as an entry of its own.
        if (plat::equalNoCase(type, m_target))
            selected = m_targetCombo->count();
        m_targetCombo->addItem(plat::fromAnsi(GetControllerTypeName(type)));
    }
    if (selected < 0) {
        // A type this program offers no library for stays choosable.
        selected = m_targetCombo->count();
        m_targetCombo->addItem(plat::fromAnsi(m_target));
    }
    m_targetCombo->setCurrentIndex(selected);
    m_nameEdit->setText(plat::fromPath(m_name).toUpper().left(8));
    m_commentEdit->setText(plat::fromAnsi(m_comment));
    m_createdText->setText(plat::fromAnsi(m_created));
}

void CProjectInfoDlg::OnRename()
{
    CProjectDialog dlg(this);
    dlg.SetTitle(plat::LoadString(8606));
    // The current name stays acceptable in the second dialog, even when the field already holds a
    // different typed name to start from.
    dlg.SetCurrentName(m_currentName);
    dlg.SetName(plat::toPath(m_nameEdit->text()));
    // Changes the field only; m_name waits for accept, and the folder for the caller.
    if (dlg.exec() == QDialog::Accepted)
        m_nameEdit->setText(plat::fromPath(dlg.GetName()));
}

void CProjectInfoDlg::accept()
{
    const std::string name = plat::toPath(m_nameEdit->text());
    if (const unsigned error = CheckProjectName(name)) {
        DialogMessage(error, dlgmb::ICONEXCLAMATION);
        m_nameEdit->setFocus();
        return;
    }
    const std::string target = TargetOfDisplayName(plat::toAnsi(m_targetCombo->currentText()));
    // The false rules out replacing, and a verdict other than Accept is refused without a
    // question.
    if (CheckProjectNameFree(name, m_currentName, false, ProjectExists(name) != 0) != ProjectNameVerdict::Accept) {
        DialogMessage(8605, dlgmb::ICONEXCLAMATION);
        return;
    }
    // Set after the last check, so a refused or cancelled dialog still returns the values the
    // caller put in.
    m_name = name;
    m_target = target;
    m_comment = plat::toAnsi(m_commentEdit->text());
    QDialog::accept();
}
