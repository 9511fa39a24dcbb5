/*
 * Edits one external tool through a form that works on copies. OnInitDialog takes the caller's
 * values from the public members into the controls, and accept() carries them back once a title
 * has been entered, so a cancelled dialog leaves the members as they were preset. Browsing changes
 * just the program field, which still needs OK to count.
 */
#include "app/tooldlg.h"

#include "app/application.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "project/externaltool.h"
#include "project/pages/librarypages.h"
#include "terminal/editor/qzvchildframe.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CToolDlg::CToolDlg(QWidget *parent)
    : CInitDialog(parent)
{
    // Control ids serve as object names, so findChild can look a field up by its number, such as
    // "1132" for the title.
    setObjectName(QStringLiteral("421"));
    setWindowTitle(QStringLiteral("External Tool"));
    auto edit = [this](int id, int limit) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setMaxLength(limit);
        return e;
    };
    auto box = [this](int id, const char *text) {
        auto *b = new QCheckBox(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
        return b;
    };
    m_titleEdit = edit(1132, TITLE_LIMIT);
    m_programEdit = edit(1131, PROGRAM_LIMIT);
    m_parametersEdit = edit(1130, PARAMETERS_LIMIT);
    m_waitBox = box(1118, "Wait for Completion");
    m_releaseBox = box(1135, "Release COM Ports");
    m_reloadBox = box(2001, "Reload Project");
    m_languageBox = box(1000, "Visible for current language only");
    QPushButton *browse = AddBrowseButton(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Title:"), m_titleEdit);
    auto *program = new QHBoxLayout;
    program->addWidget(m_programEdit, 1);
    program->addWidget(browse);
    form->addRow(QStringLiteral("Program:"), program);
    form->addRow(QStringLiteral("Parameters:"), m_parametersEdit);
    QDialogButtonBox *buttons = AddOkCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox *b : {m_waitBox, m_reloadBox, m_releaseBox, m_languageBox})
        layout->addWidget(b);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    connect(browse, &QPushButton::clicked, this, &CToolDlg::OnBrowse);
    // clicked is not sent for setChecked, so code that presets the box has to call updateReload
    // itself, as OnInitDialog does.
    connect(m_waitBox, &QCheckBox::clicked, this, &CToolDlg::updateReload);
}

void CToolDlg::OnInitDialog()
{
    m_titleEdit->setText(plat::fromAnsi(m_title));
    m_programEdit->setText(plat::fromAnsi(m_program));
    m_parametersEdit->setText(plat::fromAnsi(m_parameters));
    m_waitBox->setChecked(m_wait);
    m_releaseBox->setChecked(m_releaseComPorts);
    m_reloadBox->setChecked(m_reloadProject);
    m_languageBox->setChecked(m_currentLanguageOnly);
    updateReload();
}

void CToolDlg::updateReload()
{
    // Reloading the project needs the tool to have ended.
    m_reloadBox->setEnabled(m_waitBox->isChecked());
}

// An empty title keeps the dialog open: the function returns before any member is written and
// before QDialog::accept is reached.
void CToolDlg::accept()
{
    const std::string title = plat::toAnsi(m_titleEdit->text());
    if (title.empty()) {
        UiMessageBox(plat::LoadString(8001), MB_ICONEXCLAMATION);
        m_titleEdit->setFocus();
        return;
    }
    m_title = title;
    m_program = plat::toAnsi(m_programEdit->text());
    m_parameters = plat::toAnsi(m_parametersEdit->text());
    m_wait = m_waitBox->isChecked();
    m_releaseComPorts = m_releaseBox->isChecked();
    // A disabled check box keeps its tick. With both boxes ticked and wait then cleared, the
    // reload box still reads true, and m_wait turns the result to false.
    m_reloadProject = m_wait && m_reloadBox->isChecked();
    m_currentLanguageOnly = m_languageBox->isChecked();
    QDialog::accept();
}

// Macros are expanded in a copy, so the field keeps its own text when no file is chosen.
void CToolDlg::OnBrowse()
{
    std::string expanded = plat::toAnsi(m_programEdit->text()).substr(0, PROGRAM_LIMIT);
    ExpandToolMacros(expanded, true, nullptr);
    FileDialogRequest request;
    request.fileName = plat::ansiToUtf8(expanded);
    request.filter = plat::LoadString(8002);
    QWidget *owner = GetApp() && GetApp()->GetMainWnd() ? static_cast<QWidget *>(GetApp()->GetMainWnd()) : this;
    const std::string chosen = ChooseFile(owner, request);
    if (chosen.empty())
        return;
    // Without an application object the chosen path is entered as it is.
    const std::string path = GetApp() ? GetApp()->MakeRelativePath(chosen) : chosen;
    m_programEdit->setText(plat::fromPath(path));
}
