/*
 * Lists the projects and applies each command to the project folders at once, then brings the list
 * record into line with the result. A command that touches the folder of the open project first
 * closes that project and stops if DialogCloseProject returns false; rename, copy and settings
 * open it again at the end. Copy and settings collect their input in modal dialogs, while in-place
 * editing goes through a delegate that queues OnEndLabelEdit. The handlers work on record pointers
 * owned by the base class, which are valid only until the list is refilled or the record removed.
 */
#include "project/dialogs/projectexplorer.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialog.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/projectinfodlg.h"
#include "project/jqxproject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Sort order and type filter live outside the dialog, so the next explorer starts with the last
// choice.
ListSortState g_explorerSort;
int g_explorerFilter = 0;

// The in-place editor of a project name; the dialog decides what happens to the new name.
class NameEditDelegate : public QStyledItemDelegate
{
public:
    NameEditDelegate(CProjectExplorer *explorer, CRecordList *list)
        : QStyledItemDelegate(list)
        , m_explorer(explorer)
        , m_list(list)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Only the name in column 0 can be edited; the null editor keeps comment and type
        // read-only.
        if (index.column() != 0)
            return nullptr;
        auto *edit = new QLineEdit(parent);
        SetupProjectNameEdit(edit);
        return edit;
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // The model is left untouched, so the row shows its old text until OnEndLabelEdit accepts
        // the name, and a refused name needs no undoing. The record is looked up now because the
        // row number may stand for another project by the time the queued call runs.
        auto *record = m_list->Record<ProjectListRecord>(m_list->topLevelItem(index.row()));
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // Queued: the rename may rebuild items that the view still holds during the commit.
        QMetaObject::invokeMethod(
            m_explorer, [explorer = m_explorer, record, text] { explorer->OnEndLabelEdit(record, text); },
            Qt::QueuedConnection);
    }

private:
    CProjectExplorer *m_explorer;
    CRecordList *m_list;
};

} // namespace

CProjectExplorer::CProjectExplorer(QWidget *parent) : CProjectListDlg(&g_explorerSort, &g_explorerFilter, true, parent)
{
    setObjectName(QStringLiteral("431"));
    setWindowTitle(QStringLiteral("Project Explorer"));
    // Has to come first: it creates m_list, m_typeLabel and m_typeCombo, which the code below
    // uses.
    BuildList();
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setItemDelegate(new NameEditDelegate(this, m_list));
    m_list->installEventFilter(this);

    auto makeButton = [this](const QString &text, int id, QStyle::StandardPixmap icon) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(QString(text).remove(QLatin1Char('&')));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // trigger one of them, Delete included.
        button->setAutoDefault(false);
        return button;
    };
    m_new = makeButton(QStringLiteral("&New..."), 1028, QStyle::SP_FileDialogNewFolder);
    m_open = makeButton(QStringLiteral("&Open"), 1138, QStyle::SP_DialogOpenButton);
    m_delete = makeButton(QStringLiteral("&Delete"), 1136, QStyle::SP_TrashIcon);
    m_copy = makeButton(QStringLiteral("&Copy..."), 1137, QStyle::SP_FileLinkIcon);
    m_settings = makeButton(QStringLiteral("&Settings"), 1128, QStyle::SP_FileDialogInfoView);

    auto *layout = new QGridLayout(this);
    auto *filter = new QHBoxLayout;
    filter->addWidget(m_typeLabel);
    filter->addWidget(m_typeCombo, 1);
    layout->addLayout(filter, 0, 0);
    layout->addWidget(m_list, 1, 0);
    auto *side = new QVBoxLayout;
    for (QPushButton *button : {m_new, m_open, m_delete, m_copy, m_settings})
        side->addWidget(button);
    side->addStretch(1);
    auto *views = new QHBoxLayout;
    AddListViewButtons(m_list, views, QStringLiteral("Report"));
    for (const char *id : {"1044", "1007"})
        if (auto *button = findChild<QPushButton *>(QString::fromLatin1(id)))
            button->setToolTip(button->text());
    side->addLayout(views);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("2"));
    connect(close, &QDialogButtonBox::rejected, this, &CProjectExplorer::reject);
    side->addWidget(close);
    layout->addLayout(side, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);
    resize(560, 340);

    connect(m_new, &QPushButton::clicked, this, &CProjectExplorer::OnNew);
    connect(m_open, &QPushButton::clicked, this, &CProjectExplorer::OnOpen);
    connect(m_delete, &QPushButton::clicked, this, &CProjectExplorer::OnDelete);
    connect(m_copy, &QPushButton::clicked, this, &CProjectExplorer::OnCopy);
    connect(m_settings, &QPushButton::clicked, this, &CProjectExplorer::OnSettings);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CProjectExplorer::UpdateButtons);
    // The item and column of the signal are dropped; OnSettings goes by the selection.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CProjectExplorer::OnSettings);
}

QPushButton *CProjectExplorer::Button(int id) const
{
    // The object name is the id in decimal, so Button(1138) yields m_open. An id without a button
    // gives null.
    return findChild<QPushButton *>(QString::number(id));
}

void CProjectExplorer::OnInitDialog()
{
    m_new->setEnabled(bool(GetProjectDialogHooks().newProject));
    // Must precede FillList, which reads the stored filter index that this call brings into range.
    InitTypeCombo();
    FillList();
    UpdateButtons();
}

void CProjectExplorer::UpdateButtons()
{
    const std::size_t selected = m_list->SelectedRecords().size();
    // These three need exactly one project, in line with SelectedRecord, which gives null for
    // several.
    m_open->setEnabled(selected == 1);
    m_copy->setEnabled(selected == 1);
    m_settings->setEnabled(selected == 1);
    m_delete->setEnabled(selected >= 1);
}

bool CProjectExplorer::IsOpenProject(const std::string &name)
{
    CJQXProject *project = GetProject();
    // With no project open the answer is false, whatever name the project object still returns.
    return project->IsOpen() && plat::equalNoCase(project->GetName(), name);
}

bool CProjectExplorer::eventFilter(QObject *watched, QEvent *event)
{
    // Insert works only while New is enabled, which depends on the newProject hook. A handled key
    // returns true and does not reach the list; other events go on to the base class.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert && m_new->isEnabled()) {
            OnNew();
            return true;
        }
        if (key == Qt::Key_Delete && !m_list->SelectedRecords().empty()) {
            OnDelete();
            return true;
        }
    }
    return CProjectListDlg::eventFilter(watched, event);
}

void CProjectExplorer::OnEndLabelEdit(ProjectListRecord *record, const QString &text)
{
    // The call arrives queued, so the record may be gone by now. The list is asked for it before
    // any of its members are read.
    if (!m_list->ItemOf(record))
        return;
    const std::string newName = plat::toPath(text.toUpper());
    // A change of case alone counts as no change: "demo" typed over DEMO ends here, before
    // ProjectExists could report the project as its own duplicate.
    if (plat::equalNoCase(newName, record->name))
        return;
    if (const unsigned error = CheckProjectName(newName)) {
        DialogMessage(error, dlgmb::ICONEXCLAMATION);
        return;
    }
    if (ProjectExists(newName)) {
        DialogMessage(8605, dlgmb::ICONEXCLAMATION);
        return;
    }
    const bool wasOpen = IsOpenProject(record->name);
    if (wasOpen && !DialogCloseProject())
        return;
    if (RenameProjectDir(record->name, newName)) {
        record->name = newName;
        UpdateItem(record);
    }
    // record->name is the new name if the rename worked and the old one if it failed, so the
    // existing folder is opened in both cases.
    if (wasOpen)
        DialogOpenProject(record->name);
}

void CProjectExplorer::OnNew()
{
    const auto &newProject = GetProjectDialogHooks().newProject;
    if (!newProject)
        return;
    CJQXProject *project = GetProject();
    const std::string before = project->GetName();
    newProject();
    const std::string after = project->GetName();
    // The command returns nothing, so its success is read from the project's name: an empty or
    // unchanged name means there is nothing to add.
    if (after.empty() || after == before)
        return;
    // Added without asking the type filter, so the new project is visible even where the filter
    // would hide it at the next FillList.
    ProjectListRecord *record = AddProjectRecord(after, project->GetComment(), project->GetTarget());
    SelectRecord(record);
    m_list->setFocus();
}

void CProjectExplorer::OnOpen()
{
    ProjectListRecord *record = SelectedRecord();
    if (!record)
        return;
    // Copied so that the name does not depend on the record while the hooks run application code.
    const std::string name = record->name;
    if (!DialogCloseProject())
        return;
    DialogOpenProject(name);
    accept();
}

void CProjectExplorer::OnDelete()
{
    const auto selected = m_list->SelectedRecords();
    if (selected.empty())
        return;
    auto *record = static_cast<ProjectListRecord *>(const_cast<void *>(selected.front()));
    if (DialogMessage(8608, dlgmb::YESNO | dlgmb::ICONQUESTION, record->name, 8608) != dlgmb::IDYES)
        return;
    // The open project must be closed before its folder goes. If the close is cancelled, folder
    // and record stay as they are.
    if (IsOpenProject(record->name) && !DialogCloseProject())
        return;
    // The row goes only after the folder was deleted. RemoveRecord frees the record, so the
    // pointer must not be used afterwards.
    if (DeleteProjectDir(record->name))
        RemoveRecord(record);
    UpdateButtons();
}

void CProjectExplorer::OnCopy()
{
    ProjectListRecord *source = SelectedRecord();
    if (!source)
        return;
    // SetAllowReplace is not called, so the name check is told that an existing project may not be
    // replaced.
    CProjectDialog dlg(this);
    dlg.SetTitle(plat::LoadString(8650));
    dlg.SetName(source->name);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const std::string sourceName = source->name;
    const bool wasOpen = IsOpenProject(sourceName);
    if (wasOpen && !DialogCloseProject())
        return;
    const bool copied = CopyProjectDir(sourceName, dlg.GetName()) != 0;
    if (copied) {
        char comment[600];
        std::snprintf(comment, sizeof comment, plat::LoadString(8651).c_str(), source->comment.c_str());
        std::string text = comment;
        // Keeps to the 255 characters that the comment field of the settings dialog accepts: a
        // comment of 250 with 20 added by the string makes 270 and loses its last 15.
        if (text.size() > 255)
            text.resize(255);
        ProjectListRecord *record = AddProjectRecord(dlg.GetName(), text, source->target);
        SelectRecord(record);
        m_list->setFocus();
    }
    // After a successful copy the copy is opened in place of the source; after a failed one the
    // source comes back.
    if (wasOpen)
        DialogOpenProject(copied ? dlg.GetName() : sourceName);
}

void CProjectExplorer::OnSettings()
{
    ProjectListRecord *record = SelectedRecord();
    if (!record)
        return;
    CProjectInfoDlg dlg(this);
    dlg.SetName(record->name);
    // Lets the dialog accept the project's own name instead of reporting it as taken.
    dlg.SetCurrentName(record->name);
    dlg.SetTarget(record->target);
    dlg.SetComment(record->comment);
    dlg.SetCreated(GetProjectCreatedOf(record->name));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const bool wasOpen = IsOpenProject(record->name);
    if (wasOpen && !DialogCloseProject())
        return;
    // The rename comes before comment and target are written, because both are stored under the
    // name the folder has by then. If it fails, neither is written and a project that was open is
    // opened again.
    if (!plat::equalNoCase(dlg.GetName(), record->name)) {
        if (!RenameProjectDir(record->name, dlg.GetName())) {
            if (wasOpen)
                DialogOpenProject(record->name);
            return;
        }
        record->name = dlg.GetName();
    }
    SetProjectCommentOf(dlg.GetComment(), record->name);
    SetProjectTargetOf(dlg.GetTarget(), record->name);
    // The record is a copy of what the folder holds and has to follow it, or UpdateItem would show
    // the old values.
    record->comment = dlg.GetComment();
    record->target = dlg.GetTarget();
    UpdateItem(record);
    if (wasOpen)
        DialogOpenProject(record->name);
}
